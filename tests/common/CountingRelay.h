#pragma once

// A relay on loopback in front of a real server that counts the round trips on the wire and
// keeps what the client sent in each, and can hold back each reply for a while, as a slow
// link does. Runs on a thread of its own until it is destroyed; destroying it closes every
// connection it holds.
//
// A round trip is what a client sends on one connection until the server's reply begins:
// one or more sends, then the first bytes back. Bytes that the server sends with no request
// outstanding (a notice, a closing message) start no round trip.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class CountingRelay
{
public:
    /// Listens on 127.0.0.1 at a port of its own and forwards each connection to
    /// 127.0.0.1:`targetPort`.
    explicit CountingRelay(int targetPort);
    ~CountingRelay();
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;

    int port() const { return m_port; }

    /// The requests of the round trips completed since the last clear(), in the order their
    /// replies began, on all connections.
    QList<QByteArray> requests() const;
    /// How many connections were accepted since the last clear().
    int connections() const;
    void clear();

    /// Each reply from now on reaches the client `delay` after its first bytes left the
    /// server (0: at once).
    void setReplyDelay(std::chrono::milliseconds delay);

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    int m_targetPort;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex; // guards the three below
    QList<QByteArray> m_requests;
    int m_connections = 0;
    std::chrono::milliseconds m_delay{0};
    std::thread m_thread;
};

/// What a PostgreSQL client's request asks, from its frontend messages: for a simple query
/// its text ("SET statement_timeout = 30000", "BEGIN"), for a Parse "parse " and its text,
/// else "execute" (Bind and Execute), "describe", "close", "sync" or "startup" (a message
/// without a type: the start of a connection, an SSL or a cancel request).
QString postgresRequest(const QByteArray& request);

/// The requests' kinds, each cut to its first word, or two for SET ("SET statement_timeout",
/// "SET SESSION") and "parse" ("parse SELECT").
QStringList postgresKinds(const QList<QByteArray>& requests);
