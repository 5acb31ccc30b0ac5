#pragma once

// One client's connection, from PRELOGIN to its end, as the mode of the port it came in on
// says: normally, or with one fault.

#include <QString>
#include <openssl/ssl.h>

class RequestLog;

/// The fault of a port.
enum class Mode
{
    Normal,
    StallPreLogin,  // answers PRELOGIN, then nothing (the TLS handshake gets no answer)
    StallLogin,     // takes the LOGIN7, then answers nothing
    StallStatement, // never answers a request, but answers ATTENTION
    Delay,          // waits before each answer; answers ATTENTION at once
    LoginOnly,      // answers ENCRYPT_OFF: TLS for the login only
    NoEncryption,   // answers ENCRYPT_NOT_SUP
};

/// The mode of a name on the command line ("normal", "stall-prelogin", ...); false when
/// there is none of that name.
bool modeNamed(const QString& name, Mode& mode);
QString modeName(Mode mode);

struct ServerConfig
{
    QString database; // the SQLite file
    QString password; // the only one that logs in
    int delayMs = 3000;
    SSL_CTX* tls = nullptr;
    RequestLog* log = nullptr;
};

/// Serves the connection on `socket` until it ends; closes the socket.
void serveConnection(int socket, Mode mode, const ServerConfig& config, int connection);
