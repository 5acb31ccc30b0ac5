/*
 * Asks a host over UDP port 1434 which TCP port one of its named SQL Server instances listens on.
 * InstancePort sends the request and waits for a datagram, which InstancePortIn then parses
 * without touching the network. The helpers at the top even out the socket differences between
 * Windows and POSIX. An unknown host, a silent one and an answer without a usable port all give an
 * empty result.
 */
#include "InstanceLookup.h"

#include <QStringList>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket NoSocket = INVALID_SOCKET;
void closeSocket(Socket s)
{
    closesocket(s);
}
bool readable(Socket s, int milliseconds)
{
    WSAPOLLFD watched{s, POLLRDNORM, 0};
    return WSAPoll(&watched, 1, milliseconds) > 0;
}
#else
using Socket = int;
const Socket NoSocket = -1;
void closeSocket(Socket s)
{
    ::close(s);
}
bool readable(Socket s, int milliseconds)
{
    pollfd watched{s, POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) > 0;
}
#endif

} // namespace

std::optional<int> InstancePortIn(const QByteArray& answer, const QString& instance)
{
    if (answer.size() < 3 || answer.at(0) != 0x05)
        return std::nullopt;
    // Low byte first: 0x58 0x01 is 88 + 256 = 344. The uchar casts keep bytes above 127 from
    // turning negative.
    const int length = int(uchar(answer.at(1))) | int(uchar(answer.at(2))) << 8;
    const QString text = QString::fromLatin1(answer.mid(3, length));
    for (const QString& record : text.split(QLatin1String(";;"), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(QLatin1Char(';'));
        QString name, port;
        // Names and values alternate, as in "InstanceName;SQL2019;tcp;1433"; a last name without a
        // value is ignored.
        for (int i = 0; i + 1 < fields.size(); i += 2) {
            if (fields.at(i).compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0)
                name = fields.at(i + 1);
            else if (fields.at(i).compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
                port = fields.at(i + 1);
        }
        // A record without a tcp entry leaves `port` empty, the conversion fails, and the search
        // moves on.
        bool ok = false;
        const int number = port.toInt(&ok);
        if (name.compare(instance, Qt::CaseInsensitive) == 0 && ok && number > 0 && number <= 65535)
            return number;
    }
    return std::nullopt;
}

std::optional<int> InstancePort(const QString& host, const QString& instance, int milliseconds)
{
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return std::nullopt;
    // Declared only after a successful startup, so every later return is paired with WSACleanup.
    struct Cleanup
    {
        ~Cleanup() { WSACleanup(); }
    } cleanup;
#endif
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), "1434", &hints, &found) != 0 || !found)
        return std::nullopt;
    // For "SQL2019" the request has 1 + 7 + 1 = 9 bytes.
    const QByteArray request = QByteArray(1, char(0x04)) + instance.toLatin1() + '\0';
    std::optional<int> port;
    // Each address the host has, until one answers (a Browser may listen on IPv4 alone).
    for (const addrinfo* address = found; address && !port; address = address->ai_next) {
        const Socket s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == NoSocket)
            continue;
        // UDP may lose a datagram, so the request is sent up to three times; at 1000 ms a silent
        // address costs about 3 s.
        for (int attempt = 0; attempt < 3 && !port; ++attempt) {
            ::sendto(s, request.constData(), int(request.size()), 0, address->ai_addr,
                     int(address->ai_addrlen));
            if (!readable(s, milliseconds))
                continue;
            char buffer[4096];
            const int got = int(::recv(s, buffer, sizeof buffer, 0));
            // Polling also reports a socket error as ready; recv then returns a negative number
            // and the attempt is spent.
            if (got > 0)
                port = InstancePortIn(QByteArray(buffer, got), instance);
        }
        closeSocket(s);
    }
    freeaddrinfo(found);
    return port;
}
