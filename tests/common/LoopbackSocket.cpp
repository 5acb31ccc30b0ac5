/*
 * Thin wrappers that give the test servers one set of calls on both platforms. A listener that
 * can't be set up ends the program, since no test could go on without it. Failures on a running
 * connection are reported quietly instead, as an empty result, false or a short send, so that a
 * serving loop can drop that connection and carry on.
 */
#include "LoopbackSocket.h"

#include <algorithm>
#include <cstring>

#ifndef Q_OS_WIN
#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// Windows raises no signal when a send meets a closed connection.
constexpr int NoSignal = 0;
#else
constexpr int NoSignal = MSG_NOSIGNAL; // a peer gone away is no reason to end the test program
#endif

} // namespace

// Address and port are stored in network byte order, hence htonl and htons. Port 0 lets the system
// choose when binding.
sockaddr_in loopback(int port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<unsigned short>(port));
    return address;
}

Socket listenOnLoopback(int& port)
{
#ifdef Q_OS_WIN
    // Winsock must be started before the first socket call. The static runs this once per process,
    // even when several threads get here together.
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
        qFatal("LoopbackSocket: cannot listen on 127.0.0.1");
    // getsockname has replaced the 0 in `address` with the port actually chosen.
    port = ntohs(address.sin_port);
    return listener;
}

std::vector<Socket> readable(const std::vector<Socket>& sockets, std::chrono::microseconds wait)
{
    fd_set set;
    FD_ZERO(&set);
    Socket highest = 0;
    for (Socket s : sockets) {
        FD_SET(s, &set);
        highest = std::max(highest, s);
    }
    const auto micros = std::max<long long>(0, wait.count());
    // Splits the wait into seconds and the rest: 1500000 microseconds become 1 and 500000. A zero
    // wait only polls.
    timeval timeout{long(micros / 1000000), long(micros % 1000000)};
    std::vector<Socket> ready;
    // select wants the highest descriptor plus one, so 10 for sockets 5 and 9; Winsock ignores it.
    // A timeout and an error both give an empty list.
    if (::select(static_cast<int>(highest + 1), &set, nullptr, nullptr, &timeout) <= 0)
        return ready;
    for (Socket s : sockets)
        if (FD_ISSET(s, &set))
            ready.push_back(s);
    return ready;
}

bool acceptForwarded(Socket listener, int targetPort, Socket& client, Socket& server)
{
    client = ::accept(listener, nullptr, nullptr);
    if (client == InvalidSocket)
        return false;
    server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = loopback(targetPort);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // Closing the accepted client lets it see at once that the target can't be reached.
        closeSocket(client);
        closeSocket(server);
        return false;
    }
    return true;
}

QByteArray receive(Socket s)
{
    char buffer[16384];
    // Blocks when nothing has arrived, so callers ask readable() first. Data beyond the buffer
    // stays queued for the next call.
    const auto n = ::recv(s, buffer, sizeof buffer, 0);
    return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
}

void sendAll(Socket s, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const auto n =
            ::send(s, data.constData() + sent, static_cast<int>(data.size() - sent), NoSignal);
        if (n <= 0)
            return;
        // send may take only part of the data, so the loop goes on from there.
        sent += n;
    }
}

void closeSocket(Socket s)
{
#ifdef Q_OS_WIN
    ::closesocket(s);
#else
    ::close(s);
#endif
}
