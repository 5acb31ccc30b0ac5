#pragma once

// A server on loopback that speaks just enough TDS to take a client through PRELOGIN, the
// exchange in which client and server agree on encryption before the login, and records
// what the client sends after it. Runs on a thread of its own until it is destroyed.

#include <QByteArray>
#include <QList>
#include <atomic>
#include <mutex>
#include <thread>

class FakeTdsServer
{
public:
    /// TDS packet types.
    static constexpr char PreLogin = 0x12; // also carries the TLS handshake, wrapped
    static constexpr char Login7 = 0x10;

    /// The ENCRYPTION option of a PRELOGIN message.
    enum Encryption : char
    {
        EncryptOff = 0,          // client: not wanted; server: for the login only
        EncryptOn = 1,           // client: required
        EncryptNotSupported = 2, // server: refused
        EncryptRequired = 3,
    };

    /// What the server does with a client's PRELOGIN packet.
    enum class Answer
    {
        Encryption, // answers with a PRELOGIN response whose ENCRYPTION option is `encryption`
        Silent,     // never sends a byte
        Close,      // closes the connection
    };

    /// After an answer, the server takes the client's next packet, whatever it is (a login,
    /// the first record of a TLS handshake), records it and closes the connection.
    explicit FakeTdsServer(Answer answer, Encryption encryption = EncryptNotSupported);
    ~FakeTdsServer();
    FakeTdsServer(const FakeTdsServer&) = delete;
    FakeTdsServer& operator=(const FakeTdsServer&) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections; }
    /// Everything received so far, on all connections.
    QByteArray received() const;
    /// The types of the whole packets received so far, in order, on all connections.
    QByteArray packetTypes() const;
    /// The ENCRYPTION option of the last PRELOGIN packet received from a client; -1 when
    /// none came.
    int clientEncryption() const;

private:
    struct Client;
    void serve();
    // Takes the whole packets at the front of the client's buffer; false to close.
    bool takePackets(Client& client);

    Answer m_answer;
    Encryption m_encryption;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex; // guards the three below
    QByteArray m_received;
    QByteArray m_packetTypes;
    int m_clientEncryption = -1;
    std::thread m_thread;
};

/// Whether `wire` holds `password` as it was typed: its UTF-8 or UTF-16LE bytes.
bool holdsClearPassword(const QByteArray& wire, const QString& password);
/// Whether `wire` holds `password` as a TDS 7 login carries it: its UTF-16LE bytes, each
/// with its nibbles swapped and then XOR 0xA5, which anyone can undo.
bool holdsObfuscatedPassword(const QByteArray& wire, const QString& password);
