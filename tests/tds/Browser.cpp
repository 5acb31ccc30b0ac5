/*
 * Answers UDP queries about which TCP port a named server instance listens on. bindBrowser claims
 * the socket and returns it with the address it got, and serveBrowser then loops on that socket,
 * passing each datagram to browserAnswer and sending back what it returns. browserAnswer touches
 * no socket, so it can be called on its own.
 */
#include "Browser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int BrowserPort = 1434;

bool bindUdp(int s, const QString& address)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(BrowserPort);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1)
        return false;
    return ::bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
}

} // namespace

// Returns only with a bound socket; otherwise it ends the process. A given address is tried once,
// while "auto" searches for a free one.
BrowserSocket bindBrowser(const QString& address)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (address != QLatin1String("auto")) {
        if (!bindUdp(s, address)) {
            std::perror("labelimport-tds-server: browser");
            std::exit(1);
        }
        return {s, address};
    }
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QString candidate = QStringLiteral("127.%1.%2.%3")
                                      .arg(1 + random() % 254)
                                      .arg(random() % 256)
                                      .arg(1 + random() % 254);
        if (bindUdp(s, candidate))
            return {s, candidate};
        // Only an address in use is worth another draw; other errors would most likely recur.
        if (errno != EADDRINUSE)
            break;
    }
    std::perror("labelimport-tds-server: no loopback address with UDP port 1434 free");
    std::exit(1);
}

// An empty result means that no reply is to be sent.
QByteArray browserAnswer(const QByteArray& request, const QString& instance, int port)
{
    if (request.isEmpty())
        return {};
    const char kind = request.at(0);
    if (kind == 0x04) {
        // The name follows the kind byte and ends at the first NUL, or at the datagram's end if
        // there is none. Case is ignored.
        QByteArray asked = request.mid(1);
        if (const qsizetype nul = asked.indexOf('\0'); nul >= 0)
            asked.truncate(nul);
        if (QString::fromLatin1(asked).compare(instance, Qt::CaseInsensitive) != 0)
            return {};
    } else if (kind != 0x02 && kind != 0x03) {
        return {};
    }
    const QByteArray text = QStringLiteral("ServerName;LABELIMPORT-TDS;InstanceName;%1;"
                                           "IsClustered;No;Version;16.0.1000.6;tcp;%2;;")
                                .arg(instance)
                                .arg(port)
                                .toLatin1();
    QByteArray answer(1, char(0x05));
    // The length goes low byte first and leaves out the three header bytes: a text of 300 bytes
    // gives 0x2c, 0x01.
    answer.append(char(text.size() & 0xff)).append(char((text.size() >> 8) & 0xff));
    return answer + text;
}

// Never returns, so it occupies the calling thread for good.
void serveBrowser(int socket, QString instance, int port)
{
    for (;;) {
        char buffer[1024];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(socket, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        // An empty datagram or a failed receive is skipped, so neither ends the service.
        if (got <= 0)
            continue;
        const QByteArray answer = browserAnswer(QByteArray(buffer, int(got)), instance, port);
        if (!answer.isEmpty())
            ::sendto(socket, answer.constData(), size_t(answer.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), length);
    }
}
