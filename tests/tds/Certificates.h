#pragma once

// The server's TLS certificates, made afresh each time it starts: a certificate authority
// of the tests' own, and the certificate that each port shows, so that a client that checks
// certificates against that authority meets each way a certificate can fail.

#include "Session.h"

#include <QByteArray>
#include <openssl/ssl.h>

struct TestCertificates
{
    /// The tests' certificate authority (CN "labelimport test authority"), as PEM.
    QByteArray authorityPem;
    /// Signed by the authority for "localhost", 127.0.0.1 and ::1: what every port shows but
    /// the following.
    SSL_CTX* verified = nullptr;
    /// Signed by the authority for "erp.other.example" only (mode other-host).
    SSL_CTX* otherHost = nullptr;
    /// For "localhost", 127.0.0.1 and ::1, signed by itself (mode self-signed).
    SSL_CTX* selfSigned = nullptr;
    /// Signed by the authority for "localhost", 127.0.0.1 and ::1, expired a day ago (mode
    /// expired).
    SSL_CTX* expired = nullptr;
    /// The relay's own: CN "mitm.attacker.example", signed by itself (mode relay).
    SSL_CTX* attacker = nullptr;

    SSL_CTX* forMode(Mode mode) const;
};

/// Makes the authority and the certificates, each with a P-256 key of its own.
TestCertificates makeTestCertificates();
