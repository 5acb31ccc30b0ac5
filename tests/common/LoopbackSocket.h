#pragma once

// The few socket calls that the fault servers of the tests share, on POSIX and Winsock alike.
// Everything listens and connects on 127.0.0.1 only.

#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
constexpr Socket InvalidSocket = INVALID_SOCKET;
#else
#include <netinet/in.h>
using Socket = int;
constexpr Socket InvalidSocket = -1;
#endif

/// 127.0.0.1 at `port`.
sockaddr_in loopback(int port);

/// A listening socket on 127.0.0.1 at a port the system picks, which goes to `port`;
/// qFatal when there is none.
Socket listenOnLoopback(int& port);

/// Waits up to `wait` (none when negative) for `sockets` to become readable; returns those
/// that did.
std::vector<Socket> readable(const std::vector<Socket>& sockets,
                             std::chrono::microseconds wait = std::chrono::milliseconds(50));

/// Accepts a client on `listener` and connects a socket of its own to 127.0.0.1:`targetPort`
/// for it, as `client` and `server`; false, with neither left open, when either fails.
bool acceptForwarded(Socket listener, int targetPort, Socket& client, Socket& server);

/// Receives what is there; empty when the peer closed or failed.
QByteArray receive(Socket s);

/// Sends all of `data`, or as much as the peer takes before it goes away.
void sendAll(Socket s, const QByteArray& data);

void closeSocket(Socket s);
