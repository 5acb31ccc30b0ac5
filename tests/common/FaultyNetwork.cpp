/*
 * Each server runs one thread that waits on its listener and open connections with readable() and
 * handles whatever is ready. The sockets belong to that thread alone: it accepts, reads and closes
 * them, so the destructors only raise m_stop and join. Tests steer the proxy by setting flags
 * under the mutex, which the thread consults for each new connection and each block of data.
 */
#include "FaultyNetwork.h"

#include "LoopbackSocket.h"

#include <algorithm>
#include <map>
#include <vector>

// The listener is open before the thread starts, so the port is known when the constructor returns
// and an early client waits in the backlog.
SilentServer::SilentServer()
{
    m_listener = static_cast<int>(listenOnLoopback(m_port));
    m_thread = std::thread([this] { serve(); });
}

SilentServer::~SilentServer()
{
    m_stop = true;
    m_thread.join();
}

QByteArray SilentServer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void SilentServer::serve()
{
    const Socket listener = static_cast<Socket>(m_listener);
    std::vector<Socket> clients;
    while (!m_stop) {
        // A copy, so that accepting or dropping clients below doesn't disturb the list being
        // walked.
        std::vector<Socket> watched = clients;
        watched.push_back(listener);
        for (Socket s : readable(watched)) {
            if (s == listener) {
                const Socket client = ::accept(listener, nullptr, nullptr);
                if (client == InvalidSocket)
                    continue;
                clients.push_back(client);
                ++m_connections;
                continue;
            }
            const QByteArray data = receive(s);
            // A closed socket stays readable for good, so one left in the list would make the loop
            // spin.
            if (data.isEmpty()) {
                closeSocket(s);
                clients.erase(std::find(clients.begin(), clients.end(), s));
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received += data;
        }
    }
    for (Socket s : clients)
        closeSocket(s);
    closeSocket(listener);
}

FaultProxy::FaultProxy(int targetPort) : m_targetPort(targetPort)
{
    m_listener = static_cast<int>(listenOnLoopback(m_port));
    m_thread = std::thread([this] { serve(); });
}

FaultProxy::~FaultProxy()
{
    m_stop = true;
    m_thread.join();
}

void FaultProxy::swallowReplies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Connections are numbered from 0 as they are accepted: after three of them the limit is 3, so
    // 0 to 2 lose their replies and the next one, number 3, keeps them.
    m_swallowBefore = m_accepted;
}

void FaultProxy::swallowRepliesAfter(const QByteArray& marker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_marker = marker;
}

void FaultProxy::swallowNewConnections()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_swallowNew = true;
}

// Affects only what comes later: a connection that already swallows its replies goes on doing so.
void FaultProxy::heal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_marker.clear();
    m_swallowNew = false;
}

void FaultProxy::serve()
{
    // One forwarded connection: its two sockets, and whether it swallows the server's
    // replies. `tail` keeps the client's last bytes, so that a marker split between two
    // reads is found.
    struct Pipe
    {
        Socket client;
        Socket server;
        int number;
        bool swallowing;
        QByteArray tail;
    };
    const Socket listener = static_cast<Socket>(m_listener);
    std::map<Socket, std::shared_ptr<Pipe>> pipes; // by either of its sockets
    while (!m_stop) {
        std::vector<Socket> watched{listener};
        for (const auto& [s, pipe] : pipes)
            watched.push_back(s);
        for (Socket s : readable(watched)) {
            if (s == listener) {
                Socket client = InvalidSocket;
                Socket server = InvalidSocket;
                if (!acceptForwarded(listener, m_targetPort, client, server))
                    continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                auto pipe = std::make_shared<Pipe>(
                    Pipe{client, server, m_accepted++, m_swallowNew, QByteArray()});
                pipes[client] = pipe;
                pipes[server] = pipe;
                continue;
            }
            const auto found = pipes.find(s);
            // Both ends of a pipe can be ready in one pass. If the first closed the pipe, the
            // second is no longer in the map and must not be read.
            if (found == pipes.end())
                continue;
            // This copy keeps the Pipe alive while both of its map entries are erased.
            const std::shared_ptr<Pipe> pipe = found->second;
            const QByteArray data = receive(s);
            if (data.isEmpty()) {
                closeSocket(pipe->client);
                closeSocket(pipe->server);
                pipes.erase(pipe->client);
                pipes.erase(pipe->server);
                continue;
            }
            if (s == pipe->client) {
                // The request goes on before the marker is looked for, so the server still carries
                // it out and only the reply is lost.
                sendAll(pipe->server, data);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_marker.isEmpty()) {
                    pipe->tail += data;
                    if (pipe->tail.contains(m_marker))
                        pipe->swallowing = true;
                    // One byte less than the marker is enough to find a split one: for "COMMIT"
                    // five bytes stay, so "COM" and then "MIT" match.
                    pipe->tail = pipe->tail.right(m_marker.size() - 1);
                }
                continue;
            }
            bool forward;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Swallowed replies have been read all the same, so the server never blocks on a
                // full connection.
                forward = !pipe->swallowing && pipe->number >= m_swallowBefore;
            }
            if (forward)
                sendAll(pipe->client, data);
        }
    }
    for (const auto& [s, pipe] : pipes)
        closeSocket(s);
    closeSocket(listener);
}
