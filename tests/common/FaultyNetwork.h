#pragma once

// Network faults on loopback for the tests: a server that accepts connections and never
// answers, and a proxy in front of a real server that can be told to swallow the server's
// replies. Each runs on a thread of its own until it is destroyed; destroying it closes every
// connection it holds, which ends whatever still waits on one.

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
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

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
/// 127.0.0.1:`targetPort`, both ways, until told otherwise. What the clients send always
/// reaches the server; a connection that swallows drops the server's replies for the rest
/// of its life.
class FaultProxy
{
public:
    explicit FaultProxy(int targetPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return m_port; }
    /// The connections open now swallow from now on; those made later are forwarded whole.
    void swallowReplies();
    /// Until heal(), every connection, open now or made later, swallows from the moment its
    /// client sends `marker` (e.g. the start of a statement's text).
    void swallowRepliesAfter(const QByteArray& marker);
    /// Until heal(), connections made from now on swallow from the start: a login through
    /// the proxy is never answered.
    void swallowNewConnections();
    /// Connections made from now on are forwarded whole, and no marker is looked for any
    /// more; connections that swallow go on swallowing.
    void heal();

    /// How many connections were accepted so far.
    int connections() const { return m_accepted; }

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    int m_targetPort;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex; // guards the three below
    int m_swallowBefore = 0;    // connections numbered below it swallow
    QByteArray m_marker;        // empty: none looked for
    bool m_swallowNew = false;
    std::thread m_thread;
};
