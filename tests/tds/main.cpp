// labelimport-tds-server: a TDS 7.4 server on loopback with an SQLite file behind it, for the
// tests. One port per mode (Session.h); each connection is served on a thread of its own.
//
//   labelimport-tds-server --database FILE --password PASSWORD [--log FILE]
//                          [--delay-ms 3000] [--ca FILE]
//                          [--instance NAME [--instance-address ADDRESS]]
//                          --ports FILE MODE[=PORT]...
//
// MODE is normal, stall-prelogin, stall-login, stall-statement, delay, login-only,
// no-encryption, other-host, self-signed, expired or relay; without a port (or with 0) the
// system picks one. The certificates are made at start (Certificates.h); --ca writes the
// authority that signed them, as PEM. Once every port listens,
// "MODE PORT" lines are written to the --ports file (through a file renamed into place).
// With --instance, the server is also the named instance NAME behind its Browser (Browser.h):
// UDP port 1434 of ADDRESS (a loopback address; "auto", the default, picks a free one) answers
// for NAME with a port of its own on ADDRESS, served normally; the ports file then also holds
// "instance NAME", "instance-address ADDRESS" and "instance-port PORT". Runs until killed.

#include "Browser.h"
#include "Certificates.h"
#include "RequestLog.h"
#include "Session.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Listener
{
    Mode mode;
    int socket;
    int port;
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr,
                 "labelimport-tds-server: %s\nusage: labelimport-tds-server --database FILE "
                 "--password PASSWORD [--log FILE] [--delay-ms MS] [--ca FILE] [--instance NAME "
                 "[--instance-address ADDRESS]] --ports FILE MODE[=PORT]...\n",
                 why);
    std::exit(2);
}

Listener listenOn(Mode mode, int port, const QString& on = QStringLiteral("127.0.0.1"))
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, on.toLatin1().constData(), &address.sin_addr);
    address.sin_port = htons(uint16_t(port));
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 64) != 0) {
        std::perror("labelimport-tds-server: listen");
        std::exit(1);
    }
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return {mode, s, ntohs(address.sin_port)};
}

} // namespace

int main(int argc, char** argv)
{
    ServerConfig config;
    QString logPath, portsPath, authorityPath, instance, instanceAddress = QStringLiteral("auto");
    QList<Listener> listeners;
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        auto value = [&] {
            if (i + 1 >= arguments.size())
                usage("an option lacks its value");
            return arguments[++i];
        };
        if (argument == QLatin1String("--database")) {
            config.database = value();
        } else if (argument == QLatin1String("--password")) {
            config.password = value();
        } else if (argument == QLatin1String("--log")) {
            logPath = value();
        } else if (argument == QLatin1String("--delay-ms")) {
            config.delayMs = value().toInt();
        } else if (argument == QLatin1String("--ca")) {
            authorityPath = value();
        } else if (argument == QLatin1String("--instance")) {
            instance = value();
        } else if (argument == QLatin1String("--instance-address")) {
            instanceAddress = value();
        } else if (argument == QLatin1String("--ports")) {
            portsPath = value();
        } else {
            Mode mode;
            if (!modeNamed(argument.section(QLatin1Char('='), 0, 0), mode))
                usage("unknown mode");
            listeners << listenOn(mode, argument.section(QLatin1Char('='), 1).toInt());
        }
    }
    if (config.database.isEmpty() || config.password.isEmpty() || listeners.isEmpty() ||
        portsPath.isEmpty())
        usage("--database, --password, --ports and a mode are needed");
    BrowserSocket browser;
    Listener named{Mode::Normal, -1, 0}; // the instance's port
    if (!instance.isEmpty()) {
        browser = bindBrowser(instanceAddress);
        named = listenOn(Mode::Normal, 0, browser.address);
    }
    RequestLog log(logPath);
    config.log = &log;
    const TestCertificates certificates = makeTestCertificates();
    config.certificates = &certificates;
    if (!authorityPath.isEmpty()) {
        QFile authority(authorityPath);
        if (!authority.open(QIODevice::WriteOnly) ||
            authority.write(certificates.authorityPem) != certificates.authorityPem.size())
            usage("cannot write the certificate authority's file");
    }

    QFile ports(portsPath + QStringLiteral(".new"));
    if (!ports.open(QIODevice::WriteOnly))
        usage("cannot write the ports file");
    for (const Listener& listener : listeners)
        ports.write(
            QStringLiteral("%1 %2\n").arg(modeName(listener.mode)).arg(listener.port).toUtf8());
    if (!instance.isEmpty()) {
        ports.write(QStringLiteral("instance %1\ninstance-address %2\ninstance-port %3\n")
                        .arg(instance, browser.address)
                        .arg(named.port)
                        .toUtf8());
        std::thread(serveBrowser, browser.socket, instance, named.port).detach();
        listeners << named;
    }
    ports.close();
    QFile::remove(portsPath);
    ports.rename(portsPath);

    std::vector<pollfd> watched;
    for (const Listener& listener : listeners)
        watched.push_back({listener.socket, POLLIN, 0});
    int connections = 0;
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        for (size_t i = 0; i < watched.size(); ++i) {
            if (!(watched[i].revents & POLLIN))
                continue;
            const int client = ::accept(watched[i].fd, nullptr, nullptr);
            if (client < 0)
                continue;
            const Mode mode = listeners[int(i)].mode;
            const int number = ++connections;
            std::thread([client, mode, &config, number] {
                serveConnection(client, mode, config, number);
            }).detach();
        }
    }
}
