/*
 * Forwards loopback connections to a target port and records what clients send, so that round
 * trips can be counted. One thread runs serve(), which owns the sockets and pipes; the public
 * methods share the request list, connection count and delay with it under m_mutex. Client bytes
 * go on at once and gather into one request, recorded when the server's answer begins; that answer
 * may be held back for the set delay. The postgres functions then turn recorded bytes into short
 * names.
 */
#include "CountingRelay.h"

#include "LoopbackSocket.h"

#include <QtEndian>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One forwarded connection. `request` gathers the client's bytes until the reply begins;
// `held` is the reply's part not yet passed on, due at `due`.
struct Pipe
{
    Socket client = InvalidSocket;
    Socket server = InvalidSocket;
    // True from the client's first bytes until the server answers; the change back marks one
    // request.
    bool awaiting = false;
    QByteArray request;
    QByteArray held;
    Clock::time_point due;
};

} // namespace

CountingRelay::CountingRelay(int targetPort) : m_targetPort(targetPort)
{
    m_listener = int(listenOnLoopback(m_port));
    // Started last, since serve() reads m_listener at once.
    m_thread = std::thread([this] { serve(); });
}

CountingRelay::~CountingRelay()
{
    // serve() tests this between waits of at most 50 ms, then closes its sockets; the join keeps
    // the members alive until then.
    m_stop = true;
    m_thread.join();
}

QList<QByteArray> CountingRelay::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int CountingRelay::connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

// Open pipes are untouched: a request still waiting for its answer is recorded after the clear.
void CountingRelay::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_connections = 0;
}

// Applies to replies that begin later; one already held keeps its due time.
void CountingRelay::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delay = delay;
}

void CountingRelay::serve()
{
    const auto listener = Socket(m_listener);
    std::map<Socket, std::shared_ptr<Pipe>> pipes; // by either of its sockets
    const auto drop = [&](const std::shared_ptr<Pipe>& pipe) {
        closeSocket(pipe->client);
        closeSocket(pipe->server);
        pipes.erase(pipe->client);
        pipes.erase(pipe->server);
    };
    while (!m_stop) {
        // Replies held back and now due go on; the wait ends at the next one due.
        auto wait = std::chrono::microseconds(50000);
        const Clock::time_point now = Clock::now();
        for (const auto& [s, pipe] : pipes) {
            // Each pipe is in the map twice; handling it under its client socket alone avoids
            // doing it twice.
            if (s != pipe->client || pipe->held.isEmpty())
                continue;
            if (pipe->due <= now) {
                sendAll(pipe->client, pipe->held);
                pipe->held.clear();
            } else {
                // A reply due in 20 ms shortens the wait from 50 ms to 20.
                wait = std::min(
                    wait, std::chrono::duration_cast<std::chrono::microseconds>(pipe->due - now));
            }
        }
        std::vector<Socket> watched{listener};
        for (const auto& [s, pipe] : pipes)
            watched.push_back(s);
        for (Socket s : readable(watched, wait)) {
            if (s == listener) {
                Socket client = InvalidSocket;
                Socket server = InvalidSocket;
                if (!acceptForwarded(listener, m_targetPort, client, server))
                    continue;
                auto pipe = std::make_shared<Pipe>();
                pipe->client = client;
                pipe->server = server;
                pipes[client] = pipe;
                pipes[server] = pipe;
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_connections;
                continue;
            }
            const auto found = pipes.find(s);
            // An earlier socket in this pass may have dropped the pipe that this one belonged to.
            if (found == pipes.end())
                continue;
            // A copy, not a reference into the map: drop() erases both entries while still using
            // the pipe.
            const std::shared_ptr<Pipe> pipe = found->second;
            const QByteArray data = receive(s);
            if (data.isEmpty()) {
                // The connection has ended; held bytes go out ahead of their time rather than
                // being lost.
                if (!pipe->held.isEmpty())
                    sendAll(pipe->client, pipe->held);
                drop(pipe);
                continue;
            }
            if (s == pipe->client) {
                // Parts sent before any answer form one request: 10 bytes and then 20 are recorded
                // as 30.
                if (!pipe->awaiting)
                    pipe->request.clear();
                pipe->awaiting = true;
                pipe->request += data;
                sendAll(pipe->server, data);
                continue;
            }
            std::chrono::milliseconds delay{0};
            if (pipe->awaiting) { // a reply begins
                pipe->awaiting = false;
                std::lock_guard<std::mutex> lock(m_mutex);
                // Recorded before the reply is passed on, so a client that has its answer finds
                // the request already listed.
                m_requests << pipe->request;
                delay = m_delay;
                if (pipe->held.isEmpty())
                    pipe->due = Clock::now() + delay;
            }
            // Later parts have no delay of their own but must queue behind held ones to keep the
            // byte order. With a delay of 100 ms, parts arriving at 0, 5 and 10 ms all leave at
            // about 100.
            if (delay.count() == 0 && pipe->held.isEmpty())
                sendAll(pipe->client, data);
            else
                pipe->held += data;
        }
    }
    for (const auto& [s, pipe] : pipes)
        closeSocket(s);
    closeSocket(listener);
}

// Names a request by its messages, each a type byte and a big-endian length that counts itself but
// not the type. A statement text wins at once, then an execution, then the first describe or
// close. Bind, describe, execute, sync gives "execute".
QString postgresRequest(const QByteArray& request)
{
    bool executes = false;
    QString other; // the first part that is not an execution
    for (qsizetype p = 0; p + 5 <= request.size();) {
        const char type = request.at(p);
        const auto length = qFromBigEndian<quint32>(request.constData() + p + 1);
        // A startup packet has no type byte; it begins with its length, whose zero high byte fails
        // the letter test.
        if (length < 4 || p + 1 + qsizetype(length) > request.size() ||
            !(type >= 'A' && type <= 'z'))
            return QStringLiteral("startup");
        const QByteArray body = request.mid(p + 5, qsizetype(length) - 4);
        switch (type) {
        case 'Q':
            return QString::fromUtf8(body.constData()).simplified();
        case 'P': // the statement's name, then its text
            // The name ends in a zero byte, so the text starts one past it, even when the name is
            // empty.
            return QStringLiteral("parse ") +
                   QString::fromUtf8(body.constData() + qstrlen(body.constData()) + 1).simplified();
        case 'B':
        case 'E':
            executes = true;
            break;
        case 'D':
            if (other.isEmpty())
                other = QStringLiteral("describe");
            break;
        case 'C':
            if (other.isEmpty())
                other = QStringLiteral("close");
            break;
        default:
            break;
        }
        // A sync has length 4 and no body, so this moves on 5 bytes.
        p += 1 + qsizetype(length);
    }
    if (executes)
        return QStringLiteral("execute");
    return other.isEmpty() ? QStringLiteral("sync") : other;
}

QStringList postgresKinds(const QList<QByteArray>& requests)
{
    QStringList kinds;
    for (const QByteArray& request : requests) {
        const QStringList words = postgresRequest(request).split(QLatin1Char(' '));
        // A second word is kept where the first says too little: "parse SELECT 1" gives "parse
        // SELECT", while "SELECT a FROM t" gives "SELECT". The split relies on simplified()
        // leaving single spaces.
        const bool two = words.size() > 1 && (words.constFirst() == QLatin1String("SET") ||
                                              words.constFirst() == QLatin1String("parse"));
        kinds << (two ? words.mid(0, 2).join(QLatin1Char(' ')) : words.constFirst());
    }
    return kinds;
}
