#include "FaultyNetwork.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
#define closeSocket closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
#define closeSocket ::close
#endif

namespace {

constexpr int SelectMicroseconds = 50 * 1000;

sockaddr_in loopback(int port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    return address;
}

// A listening socket on 127.0.0.1 at a port the system picks; qFatal when there is none.
Socket listenOnLoopback(int& port)
{
#ifdef Q_OS_WIN
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    Q_UNUSED(started);
#endif
    const Socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("FaultyNetwork: cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    return listener;
}

// Waits up to SelectMicroseconds for `sockets` to become readable; returns those that did.
std::vector<Socket> readable(const std::vector<Socket>& sockets)
{
    fd_set set;
    FD_ZERO(&set);
    Socket highest = 0;
    for (Socket s : sockets) {
        FD_SET(s, &set);
        highest = std::max(highest, s);
    }
    timeval timeout{0, SelectMicroseconds};
    std::vector<Socket> ready;
    if (::select(static_cast<int>(highest + 1), &set, nullptr, nullptr, &timeout) <= 0)
        return ready;
    for (Socket s : sockets)
        if (FD_ISSET(s, &set))
            ready.push_back(s);
    return ready;
}

// Receives what is there; empty when the peer closed or failed.
QByteArray receive(Socket s)
{
    char buffer[16384];
    const auto n = ::recv(s, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
}

void sendAll(Socket s, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const auto n = ::send(s, data.constData() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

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
        std::vector<Socket> watched = clients;
        watched.push_back(listener);
        for (Socket s : readable(watched)) {
            if (s == listener) {
                clients.push_back(::accept(listener, nullptr, nullptr));
                ++m_connections;
                continue;
            }
            const QByteArray data = receive(s);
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
    m_swallowBefore = m_accepted.load();
}

void FaultProxy::serve()
{
    struct Link
    {
        Socket peer;
        bool fromServer;
        int number;
    };
    const Socket listener = static_cast<Socket>(m_listener);
    std::map<Socket, Link> links;
    while (!m_stop) {
        std::vector<Socket> watched{listener};
        for (const auto& [s, link] : links)
            watched.push_back(s);
        for (Socket s : readable(watched)) {
            if (s == listener) {
                const Socket client = ::accept(listener, nullptr, nullptr);
                const Socket server = ::socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in target = loopback(m_targetPort);
                if (::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                    closeSocket(client);
                    closeSocket(server);
                    continue;
                }
                const int number = m_accepted++;
                links[client] = {server, false, number};
                links[server] = {client, true, number};
                continue;
            }
            const auto found = links.find(s);
            if (found == links.end())
                continue;
            const Link link = found->second;
            const QByteArray data = receive(s);
            if (data.isEmpty()) {
                closeSocket(s);
                closeSocket(link.peer);
                links.erase(s);
                links.erase(link.peer);
                continue;
            }
            if (!(link.fromServer && link.number < m_swallowBefore))
                sendAll(link.peer, data);
        }
    }
    for (const auto& [s, link] : links)
        closeSocket(s);
    closeSocket(listener);
}
