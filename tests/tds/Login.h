#pragma once

// PRELOGIN and LOGIN7: what the client asks, and the server's answers.

#include "Wire.h"

#include <QString>

/// The ENCRYPTION option of PRELOGIN.
enum Encryption : int
{
    EncryptOff = 0,
    EncryptOn = 1,
    EncryptNotSupported = 2,
    EncryptRequired = 3,
};

/// Where in a client's PRELOGIN payload the value of its ENCRYPTION option lies; -1 when
/// absent.
int encryptionOffset(const QByteArray& payload);
/// The ENCRYPTION option of a client's PRELOGIN payload; EncryptNotSupported when absent.
int clientEncryption(const QByteArray& payload);
/// The server's PRELOGIN answer: version 15.0.2000, `encryption`, no MARS.
QByteArray preLoginAnswer(int encryption);

struct Login
{
    std::uint32_t tdsVersion = 0x74000004;
    int packetSize = 4096;
    QString user, password, database;
};

Login parseLogin(const QByteArray& payload);
/// The answer to a good login: database, collation, language, LOGINACK, packet size, DONE.
QByteArray loginAnswer(const Login& login);
/// The answer to a bad password: error 18456 and DONE.
QByteArray loginRefusal(const Login& login);
