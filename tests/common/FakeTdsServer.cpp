/*
 * Plays the server side of a TDS connection up to the packet after PRELOGIN. The constructor opens
 * the listener and starts a thread running serve, which accepts clients, records their bytes and
 * lets takePackets cut them into packets and decide whether the connection goes on. The getters
 * may be called from another thread meanwhile: the records are guarded by m_mutex, the stop flag
 * and connection count are atomic. The two password functions then search the recorded bytes.
 */
#include "FakeTdsServer.h"

#include "LoopbackSocket.h"

#include <algorithm>

namespace {

constexpr int HeaderSize = 8;
constexpr char ResponseType = 0x04; // a server's tabular response, PRELOGIN's answer included
constexpr char EndOfMessage = 0x01;

int bigEndian16(const QByteArray& data, int at)
{
    // The casts keep bytes from 0x80 up from turning negative where char is signed. Bytes 01 2C
    // give 300.
    return (static_cast<unsigned char>(data.at(at)) << 8) |
           static_cast<unsigned char>(data.at(at + 1));
}

void appendBigEndian16(QByteArray& data, int value)
{
    data.append(static_cast<char>((value >> 8) & 0xff)).append(static_cast<char>(value & 0xff));
}

// The value of option `token` in a PRELOGIN packet (header included); empty when absent.
QByteArray preLoginOption(const QByteArray& packet, char token)
{
    const QByteArray payload = packet.mid(HeaderSize);
    // Each table entry takes five bytes: the token, a two-byte offset and a two-byte length. The
    // offset counts from the start of the payload, and 0xff ends the table.
    for (int at = 0; at + 5 <= payload.size() && payload.at(at) != char(0xff); at += 5) {
        if (payload.at(at) == token)
            return payload.mid(bigEndian16(payload, at + 1), bigEndian16(payload, at + 3));
    }
    return {};
}

// A PRELOGIN response: server version 15.0.2000, the given encryption, no instance, no
// thread id, no MARS.
QByteArray preLoginResponse(char encryption)
{
    const QList<QPair<char, QByteArray>> options{
        {0x00, QByteArray("\x0f\x00\x07\xd0\x00\x00", 6)},
        {0x01, QByteArray(1, encryption)},
        {0x02, QByteArray(1, '\0')},
        {0x03, QByteArray()},
        {0x04, QByteArray(1, '\0')},
    };
    QByteArray table;
    QByteArray data;
    // Five entries and the end mark take 26 bytes, so the first value starts at offset 26 and,
    // being six bytes long, puts the encryption value at 32.
    const int dataStart = int(options.size()) * 5 + 1;
    for (const auto& [token, value] : options) {
        table.append(token);
        appendBigEndian16(table, dataStart + int(data.size()));
        appendBigEndian16(table, int(value.size()));
        data += value;
    }
    const QByteArray payload = table + char(0xff) + data;
    QByteArray packet;
    packet.append(ResponseType).append(EndOfMessage);
    // The length covers the header as well: 8 + 26 + 9 bytes of values make 43.
    appendBigEndian16(packet, HeaderSize + int(payload.size()));
    packet.append(QByteArray("\x00\x00\x01\x00", 4)); // SPID 0, packet 1, window 0
    return packet + payload;
}

QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes.append(static_cast<char>(c.unicode() & 0xff))
            .append(static_cast<char>(c.unicode() >> 8));
    return bytes;
}

} // namespace

struct FakeTdsServer::Client
{
    Socket socket;
    QByteArray buffer;
    bool answered = false;
};

FakeTdsServer::FakeTdsServer(Answer answer, Encryption encryption)
    : m_answer(answer), m_encryption(encryption)
{
    // Listening starts before the thread does, so port() is valid and clients can connect as soon
    // as the constructor returns.
    m_listener = static_cast<int>(listenOnLoopback(m_port));
    m_thread = std::thread([this] { serve(); });
}

FakeTdsServer::~FakeTdsServer()
{
    m_stop = true;
    // The thread uses this object's members, so it must have ended before they are destroyed. It
    // looks at m_stop once per round of serve.
    m_thread.join();
}

QByteArray FakeTdsServer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

QByteArray FakeTdsServer::packetTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packetTypes;
}

int FakeTdsServer::clientEncryption() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientEncryption;
}

bool FakeTdsServer::takePackets(Client& client)
{
    while (client.buffer.size() >= HeaderSize) {
        const int length = bigEndian16(client.buffer, 2);
        // An incomplete packet stays in the buffer until more bytes arrive: with 30 of 43 bytes
        // there, nothing is taken yet.
        if (length < HeaderSize || client.buffer.size() < length)
            return true;
        const QByteArray packet = client.buffer.left(length);
        client.buffer.remove(0, length);
        {
            // The lock covers only the records and is released before sendAll, so a getter never
            // waits for a send.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_packetTypes.append(packet.at(0));
            if (packet.at(0) == PreLogin && !client.answered) {
                const QByteArray encryption = preLoginOption(packet, 0x01);
                m_clientEncryption = encryption.isEmpty() ? -1 : encryption.at(0);
            }
        }
        // This is a later packet, already recorded above. It ends the connection, except in Silent
        // mode, which keeps reading.
        if (client.answered)
            return m_answer == Answer::Silent;
        // Set for the first packet whatever its type, so a client gets at most one answer.
        client.answered = true;
        if (m_answer == Answer::Close)
            return false;
        if (m_answer == Answer::Encryption)
            sendAll(client.socket, preLoginResponse(m_encryption));
    }
    return true;
}

void FakeTdsServer::serve()
{
    const Socket listener = static_cast<Socket>(m_listener);
    std::vector<Client> clients;
    while (!m_stop) {
        // Rebuilt every round, because clients are added and removed while the sockets are
        // handled.
        std::vector<Socket> watched{listener};
        for (const Client& client : clients)
            watched.push_back(client.socket);
        for (Socket s : readable(watched)) {
            if (s == listener) {
                const Socket accepted = ::accept(listener, nullptr, nullptr);
                if (accepted != InvalidSocket) {
                    clients.push_back(Client{accepted, {}, false});
                    ++m_connections;
                }
                continue;
            }
            // Looked up by socket each time, since push_back and erase invalidate iterators into
            // the vector.
            const auto client = std::find_if(clients.begin(), clients.end(),
                                             [s](const Client& c) { return c.socket == s; });
            const QByteArray data = receive(s);
            if (!data.isEmpty()) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Bytes are recorded as they arrive, so received() can hold part of a packet that
                // packetTypes() does not list yet.
                m_received += data;
            }
            client->buffer += data;
            // Empty data means there is nothing more to read from this client, so its connection
            // is dropped.
            if (data.isEmpty() || !takePackets(*client)) {
                closeSocket(s);
                clients.erase(client);
            }
        }
    }
    for (const Client& client : clients)
        closeSocket(client.socket);
    closeSocket(listener);
}

bool holdsClearPassword(const QByteArray& wire, const QString& password)
{
    return wire.contains(password.toUtf8()) || wire.contains(utf16le(password));
}

bool holdsObfuscatedPassword(const QByteArray& wire, const QString& password)
{
    QByteArray obfuscated = utf16le(password);
    for (char& byte : obfuscated) {
        const auto b = static_cast<unsigned char>(byte);
        // The letter "a" is 61 00 in UTF-16LE: 61 swaps to 16 and becomes B3, while 00 becomes A5.
        byte = static_cast<char>((((b << 4) | (b >> 4)) & 0xff) ^ 0xa5);
    }
    return wire.contains(obfuscated);
}
