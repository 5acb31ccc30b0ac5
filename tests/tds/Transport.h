#pragma once

// One client's connection: TDS packets over a socket, plain or through TLS. The TLS
// handshake travels inside PRELOGIN packets; after it, either the whole connection is TLS
// or, when encryption was agreed for the login only, just the LOGIN7 message.

#include <QByteArray>
#include <openssl/ssl.h>
#include <optional>

/// A whole TDS message: the type of its packets and their payloads joined.
struct Message
{
    int type = 0;
    QByteArray payload;
};

/// The client closed the connection.
struct ConnectionClosed
{
};

class Transport
{
public:
    /// Packet types.
    enum : int
    {
        SqlBatch = 0x01,
        Rpc = 0x03,
        Response = 0x04,
        Attention = 0x06,
        TransactionManager = 0x0e,
        Login7 = 0x10,
        PreLogin = 0x12,
    };

    explicit Transport(int socket);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    /// The next whole message; nothing when none came within `timeoutMs` (-1: wait for
    /// ever). Throws ConnectionClosed.
    std::optional<Message> read(int timeoutMs = -1);
    /// Whether bytes wait on the socket or in the buffers, without taking them.
    bool pending(int timeoutMs = 0);
    /// Sends `payload` as a message of `type`, split into packets of the agreed size.
    void send(int type, const QByteArray& payload);

    /// Runs the server's side of the TLS handshake, wrapped in PRELOGIN packets. Returns
    /// false when the client gave up. `ctx` holds the certificate.
    bool handshake(SSL_CTX* ctx);
    /// After the handshake: TLS for every byte from now on (true), or for the next message
    /// from the client only (false).
    void encryptAll(bool all);
    bool encrypted() const { return m_ssl != nullptr; }
    void setPacketSize(int size) { m_packetSize = size; }

private:
    void fill(int timeoutMs);
    void sendRaw(const QByteArray& bytes);
    void flushTls();
    void dropTls();

    int m_socket;
    int m_packetSize = 4096;
    int m_packetNumber = 1;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;  // bytes from the socket, into TLS
    BIO* m_out = nullptr; // TLS records, to the socket
    bool m_loginOnly = false;
    QByteArray m_buffer; // plain bytes not yet taken
};
