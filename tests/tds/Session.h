#pragma once

// One client's connection, from PRELOGIN to its end, as the mode of the port it came in on
// says: normally, or with one fault.

#include <QString>

class RequestLog;
struct TestCertificates;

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
    OtherHost,      // shows a certificate for another host (TestCertificates)
    SelfSigned,     // shows a certificate signed by itself
    Expired,        // shows an expired certificate
    Relay,          // a relay with a certificate of its own, logging in upstream (Relay.h)
};

/// The mode of a name on the command line ("normal", "stall-prelogin", ...); false when
/// there is none of that name.
bool modeNamed(const QString& name, Mode& mode);
QString modeName(Mode mode);

struct ServerConfig
{
    QString database; // the SQLite file
    QString password; // logs in (and those of Accounts.h)
    int delayMs = 3000;
    const TestCertificates* certificates = nullptr; // what each mode shows
    RequestLog* log = nullptr;
};

/// Serves the connection on `socket` until it ends; closes the socket.
void serveConnection(int socket, Mode mode, const ServerConfig& config, int connection);
