#pragma once

// Network faults on loopback for the tests: a server that accepts connections and never
// answers, and a proxy in front of a real server that can be told to swallow the server's
// replies. Each runs on a thread of its own until it is destroyed.

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

/// Listens on 127.0.0.1 at a port of its own, accepts every connection, keeps it open and
/// never sends a byte. Records what the clients sent.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();

    int port() const { return m_port; }
    /// Everything received so far, on all connections.
    QByteArray received() const;
    /// How many connections were accepted so far.
    int connections() const { return m_connections; }

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

/// Listens on 127.0.0.1 at a port of its own and forwards each connection to
/// 127.0.0.1:`targetPort`, both ways, until told otherwise.
class FaultProxy
{
public:
    explicit FaultProxy(int targetPort);
    ~FaultProxy();

    int port() const { return m_port; }
    /// From now on the server's replies on the connections open now are dropped; what the
    /// clients send still reaches the server. Connections made later are forwarded whole.
    void swallowReplies();

private:
    struct Pipe;
    void serve();

    int m_listener = -1;
    int m_port = 0;
    int m_targetPort;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_swallowBefore{0}; // connections numbered below it lose their replies
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};
