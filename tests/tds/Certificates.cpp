#include "Certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

constexpr long Day = 24 * 3600;
const char* const LocalNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

struct Issued
{
    X509* certificate;
    EVP_PKEY* key;
};

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `commonName` and `names` (subjectAltName; none for the authority),
// valid from `fromDays` to `untilDays` from now, signed by `issuer` (itself when null).
Issued issue(const char* commonName, const char* names, const Issued* issuer, long fromDays,
             long untilDays, bool authority)
{
    static long serial = 1;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromDays * Day);
    X509_gmtime_adj(X509_getm_notAfter(certificate), untilDays * Day);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCertificate = issuer ? issuer->certificate : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    if (authority) {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "CA:FALSE");
        addExtension(certificate, issuerCertificate, NID_ext_key_usage, "serverAuth");
        if (names)
            addExtension(certificate, issuerCertificate, NID_subject_alt_name, names);
    }
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    X509_sign(certificate, issuer ? issuer->key : key, EVP_sha256());
    return {certificate, key};
}

SSL_CTX* context(const Issued& issued)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, issued.certificate);
    SSL_CTX_use_PrivateKey(context, issued.key);
    // TLS 1.2, as SQL Server speaks it inside PRELOGIN: the handshake ends with the server's
    // flight, and no session ticket follows it.
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    X509_free(issued.certificate);
    EVP_PKEY_free(issued.key);
    return context;
}

QByteArray pem(X509* certificate)
{
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    QByteArray text(data, int(size));
    BIO_free(out);
    return text;
}

} // namespace

SSL_CTX* TestCertificates::forMode(Mode mode) const
{
    switch (mode) {
    case Mode::OtherHost:
        return otherHost;
    case Mode::SelfSigned:
        return selfSigned;
    case Mode::Expired:
        return expired;
    case Mode::Relay:
        return attacker;
    default:
        return verified;
    }
}

TestCertificates makeTestCertificates()
{
    const Issued authority = issue("labelimport test authority", nullptr, nullptr, -1, 30, true);
    TestCertificates made;
    made.authorityPem = pem(authority.certificate);
    made.verified = context(issue("localhost", LocalNames, &authority, -1, 30, false));
    made.otherHost =
        context(issue("erp.other.example", "DNS:erp.other.example", &authority, -1, 30, false));
    made.selfSigned = context(issue("localhost", LocalNames, nullptr, -1, 30, false));
    made.expired = context(issue("localhost", LocalNames, &authority, -30, -1, false));
    made.attacker = context(
        issue("mitm.attacker.example", "DNS:mitm.attacker.example", nullptr, -1, 30, false));
    X509_free(authority.certificate);
    EVP_PKEY_free(authority.key);
    return made;
}
