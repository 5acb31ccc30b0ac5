// TCP keepalive in psqlODBC strings: which strings get the settings joined, and that the
// driver, given them, sets them on its socket to the server.

#include "ConnectionString.h"
#include "Keepalive.h"
#include "OdbcSql.h"
#include "TestDatabases.h"

#include <QtTest>

#ifdef Q_OS_LINUX
#include <QDir>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

// It starts with a semicolon because it is appended to strings that end without one. The braces
// hold the two space-separated options together as the one value of Pqopt.
const QString Joined = QStringLiteral(";KeepaliveTime=20;KeepaliveInterval=4;"
                                      "Pqopt={keepalives_count=10 tcp_user_timeout=60000}");

#ifdef Q_OS_LINUX
// Each field starts at -1, which no check expects, so an option that could not be read fails its
// comparison instead of passing by chance.
struct SocketSettings
{
    int keepalive = -1, idle = -1, interval = -1, count = -1, userTimeout = -1;
};

// The settings of this process's one TCP socket connected to `port` on the peer's side.
std::optional<SocketSettings> socketTo(int port)
{
    // Entries are links named by descriptor number. A socket's link points to no file on disk, so
    // QDir lists it only with QDir::System.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = entry.toInt();
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // getpeername fails for descriptors that are not connected sockets, which skips files and
        // pipes. The peer's port is in network byte order and is converted before the comparison;
        // only IPv4 peers match.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
            continue;
        SocketSettings s;
        const auto read = [fd](int level, int option, int& value) {
            socklen_t size = sizeof value;
            getsockopt(fd, level, option, &value, &size);
        };
        // These ask the kernel what is in force on the socket, not what the connection string
        // requested.
        read(SOL_SOCKET, SO_KEEPALIVE, s.keepalive);
        read(IPPROTO_TCP, TCP_KEEPIDLE, s.idle);
        read(IPPROTO_TCP, TCP_KEEPINTVL, s.interval);
        read(IPPROTO_TCP, TCP_KEEPCNT, s.count);
        read(IPPROTO_TCP, TCP_USER_TIMEOUT, s.userTimeout);
        return s;
    }
    return std::nullopt;
}
#endif

} // namespace

// joined() compares strings alone and needs no server; takenByPsqlOdbc() opens a real connection
// and looks at the result from outside the driver, through this process's own descriptors.
class TestKeepalive : public QObject
{
    Q_OBJECT

private slots:
    void joined_data();
    void joined();
    void takenByPsqlOdbc();
};

void TestKeepalive::joined_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");

    const QString pg = QStringLiteral("Driver={PostgreSQL Unicode};Server=erp;Database=A01");
    QTest::newRow("psqlODBC by name") << pg << pg + Joined;
    QTest::newRow("psqlODBC by its library, keys in any case")
        << "driver=/usr/lib/odbc/psqlodbcw.so;server=erp"
        << "driver=/usr/lib/odbc/psqlodbcw.so;server=erp" + Joined;
    // The trailing semicolon is not doubled when the settings follow, and the one inside the
    // braces belongs to the password, so it neither ends the value nor gets lost.
    QTest::newRow("a trailing semicolon, a password in braces")
        << "Driver={PostgreSQL ANSI};PWD={a;b};"
        << "Driver={PostgreSQL ANSI};PWD={a;b}" + Joined;
    // One such key, in any case and in its short or long form, is enough to leave the whole string
    // as it was: nothing is added for the settings it does not mention.
    for (const char* own : {"KeepaliveTime=60", "keepaliveinterval=10", "D1=-1",
                            "Pqopt={sslmode=require}", "D5={keepalives=0}"})
        QTest::newRow(qPrintable(QStringLiteral("its own %1 stands alone").arg(own)))
            << pg + ';' + own << pg + ';' + own;
    QTest::newRow("FreeTDS probes on its own") << "Driver={FreeTDS};Server=erp;Port=1433"
                                               << "Driver={FreeTDS};Server=erp;Port=1433";
    QTest::newRow("SQLite has no network") << "Driver={SQLite3};Database=/tmp/a.db"
                                           << "Driver={SQLite3};Database=/tmp/a.db";
    QTest::newRow("a data source name says no driver") << "DSN=Label-Acess"
                                                       << "DSN=Label-Acess";
    // The rollback addition goes in first and the keepalive settings end up last, the same nesting
    // that takenByPsqlOdbc() connects with.
    QTest::newRow("with the station's other additions")
        << withTransactionRollback(pg) << withTransactionRollback(pg) + Joined;
}

void TestKeepalive::joined()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QCOMPARE(withKeepalive(setting), expected);
}

// libpq refuses options it does not know or that contradict each other: the driver must
// connect with the string joined, and its socket must carry the settings.
void TestKeepalive::takenByPsqlOdbc()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the driver's socket through /proc");
#else
    const Backend backend = testBackend(QStringLiteral("postgresql"));
    const QString setting = withKeepalive(withTransactionRollback(backend.queue));
    // Guards the premise: with a string that withKeepalive() leaves alone, the checks below would
    // say nothing about the joined settings.
    QVERIFY(setting.contains(QLatin1String("KeepaliveTime")));
    {
        // The connection must stay open while its socket is inspected, so the checks share its
        // block.
        const OdbcSql connection(setting, std::nullopt);
        const std::optional<SocketSettings> s =
            socketTo(qEnvironmentVariableIntValue("LABELIMPORT_TEST_PG_PORT"));
        QVERIFY(s);
        QCOMPARE(s->keepalive, 1);
        QCOMPARE(s->idle, KeepaliveTime.toInt());
        QCOMPARE(s->interval, KeepaliveInterval.toInt());
        // The count and the user timeout are given only inside Pqopt, so these two checks show
        // that the driver passed that value on to libpq.
        QCOMPARE(s->count, 10);
        QCOMPARE(s->userTimeout, 60000);
    }
#endif
}

QTEST_GUILESS_MAIN(TestKeepalive)
#include "tst_keepalive.moc"
