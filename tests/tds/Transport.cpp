/*
 * Turns the byte stream of a socket into whole TDS messages and cuts outgoing payloads into
 * packets. Incoming bytes pass from fill(), through TLS when it is on, into m_buffer, where read()
 * waits for a complete message. TLS works on two memory BIOs, so this class itself moves the
 * records between them and the socket. For an encrypted connection handshake() comes first, then
 * encryptAll(), before the next read().
 */
#include "Transport.h"

#include "Wire.h"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int HeaderSize = 8;
constexpr int EndOfMessage = 0x01;

// The length is big-endian and includes the header: 10 00 gives 4096.
int packetLength(const QByteArray& data, int at)
{
    return (static_cast<unsigned char>(data.at(at + 2)) << 8) |
           static_cast<unsigned char>(data.at(at + 3));
}

// The length of the whole message at the front of `data`, or 0 when it has not all come.
int messageLength(const QByteArray& data)
{
    int at = 0;
    // Walks from header to header: packets of 4096 and 100 bytes, the second with the end bit,
    // give 4196; if only 50 bytes of the second have come, the result is 0.
    while (at + HeaderSize <= data.size()) {
        const int length = packetLength(data, at);
        if (length < HeaderSize)
            throw ProtocolError("packet shorter than its header");
        if (at + length > data.size())
            return 0;
        const bool last = data.at(at + 1) & EndOfMessage;
        at += length;
        if (last)
            return at;
    }
    return 0;
}

bool waitReadable(int socket, int timeoutMs)
{
    // Also true when the client has closed the connection; recv() then returns 0 and fill()
    // throws.
    pollfd watched{socket, POLLIN, 0};
    return ::poll(&watched, 1, timeoutMs) > 0;
}

} // namespace

Transport::Transport(int socket) : m_socket(socket) {}

Transport::~Transport()
{
    dropTls();
    ::close(m_socket);
}

void Transport::dropTls()
{
    if (m_ssl)
        SSL_free(m_ssl); // frees both BIOs
    m_ssl = nullptr;
    m_in = m_out = nullptr;
}

std::optional<Message> Transport::read(int timeoutMs)
{
    for (;;) {
        const int length = messageLength(m_buffer);
        if (length > 0) {
            Message message;
            message.type = static_cast<unsigned char>(m_buffer.at(0));
            for (int at = 0; at < length; at += packetLength(m_buffer, at))
                message.payload +=
                    m_buffer.mid(at + HeaderSize, packetLength(m_buffer, at) - HeaderSize);
            m_buffer.remove(0, length);
            if (m_ssl && m_loginOnly)
                dropTls();
            return message;
        }
        if (!waitReadable(m_socket, timeoutMs))
            return std::nullopt;
        fill(timeoutMs);
    }
}

bool Transport::pending(int timeoutMs)
{
    return !m_buffer.isEmpty() || waitReadable(m_socket, timeoutMs);
}

void Transport::fill(int)
{
    char chunk[16384];
    const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
    if (got <= 0)
        throw ConnectionClosed{};
    if (!m_ssl) {
        m_buffer.append(chunk, int(got));
        return;
    }
    BIO_write(m_in, chunk, int(got));
    // One chunk can hold several records, and poll() would not report those already in m_in, so
    // read on until TLS wants more. A partial record stays in m_in for the next call.
    for (;;) {
        const int read = SSL_read(m_ssl, chunk, sizeof chunk);
        if (read > 0) {
            m_buffer.append(chunk, read);
            continue;
        }
        const int error = SSL_get_error(m_ssl, read);
        flushTls();
        if (error == SSL_ERROR_WANT_READ)
            return;
        throw ConnectionClosed{};
    }
}

void Transport::send(int type, const QByteArray& payload)
{
    const int room = m_packetSize - HeaderSize;
    int at = 0;
    // Runs once even for an empty payload, which still needs a packet with the end bit. A packet
    // size of 4096 leaves room for 4088 bytes, so 5000 go out as 4088 and 912.
    do {
        const int size = std::min<int>(room, int(payload.size()) - at);
        const bool last = at + size >= payload.size();
        Writer packet;
        packet.u8(type).u8(last ? EndOfMessage : 0).u16be(HeaderSize + size).u16(0);
        packet.u8(m_packetNumber++).u8(0).bytes(payload.mid(at, size));
        sendRaw(packet.data());
        at += size;
    } while (at < payload.size());
}

void Transport::sendRaw(const QByteArray& bytes)
{
    if (m_ssl && !m_loginOnly) {
        if (SSL_write(m_ssl, bytes.constData(), int(bytes.size())) <= 0)
            throw ConnectionClosed{};
        flushTls();
        return;
    }
    // send() may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed connection
    // into an error instead of a SIGPIPE, which by default ends the process.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t done =
            ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (done <= 0)
            throw ConnectionClosed{};
        sent += done;
    }
}

// The records are already encrypted: with m_ssl set, sendRaw() could encrypt them again and call
// back here. The pointer is restored on both paths, since the destructor frees TLS through it.
void Transport::flushTls()
{
    char chunk[16384];
    QByteArray records;
    for (int got; (got = BIO_read(m_out, chunk, sizeof chunk)) > 0;)
        records.append(chunk, got);
    SSL* ssl = m_ssl;
    m_ssl = nullptr; // the records go out as they are
    try {
        sendRaw(records);
    } catch (...) {
        m_ssl = ssl;
        throw;
    }
    m_ssl = ssl;
}

bool Transport::handshake(SSL_CTX* ctx)
{
    // Kept out of m_ssl until the handshake is done, so that read() and send() still treat the
    // PRELOGIN packets as plain.
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_accept_state(ssl);
    for (;;) {
        const std::optional<Message> message = read(30000);
        if (!message || message->type != PreLogin) {
            SSL_free(ssl);
            return false;
        }
        BIO_write(in, message->payload.constData(), int(message->payload.size()));
        const int done = SSL_do_handshake(ssl);
        char chunk[16384];
        QByteArray records;
        for (int got; (got = BIO_read(out, chunk, sizeof chunk)) > 0;)
            records.append(chunk, got);
        // Sent before the result is looked at, since the last handshake records or an alert must
        // reach the client too.
        if (!records.isEmpty())
            send(PreLogin, records);
        if (done == 1)
            break;
        if (SSL_get_error(ssl, done) != SSL_ERROR_WANT_READ) {
            ERR_clear_error();
            SSL_free(ssl);
            return false;
        }
    }
    m_ssl = ssl;
    m_in = in;
    m_out = out;
    return true;
}

void Transport::encryptAll(bool all)
{
    m_loginOnly = !all;
}
