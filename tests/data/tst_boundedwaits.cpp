// Every wait of a data source is bounded by the station itself, whatever the driver does: a
// login to a server that never answers, a statement whose reply never comes, a table that
// another connection keeps locked. Each fails within its bound and the grace with a message
// that names the data source and the bound; afterwards the data source works again, and no
// row is written twice. Bounds of 2 s keep the suite quick.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "FaultyNetwork.h"
#include "Statements.h"
#include "TestDatabases.h"
#include "ThreadPark.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

enum class Fault
{
    SilentLogin,     // the server accepts the connection and never answers
    RepliesLost,     // from now on the replies on the open connections never come
    InsertReplyLost, // the insert reaches the server and runs; its reply never comes
    TableLocked,     // a second connection holds a lock on the table
};
Q_DECLARE_METATYPE(Fault)

namespace {

constexpr int Bound = 2;      // the bound under test
constexpr int OtherBound = 5; // the other one, so that the message shows which bound applied
// Room for a loaded machine, yet a wait of twice the bound and the grace fails the test.
constexpr qint64 SlackMs = 2000;

// A value that only the print queue's insert sends: the values go with the statement's
// execution, its text may go to the server before.
const QByteArray InsertOnly = QStringLiteral("合格品").toUtf8();
const QString Faulted = QStringLiteral("A1X1501");
const QString Recovered = QStringLiteral("B25072");
const QString Product = QStringLiteral("PVC-RT1");
const QString TdsPassword = QStringLiteral("Tds-S3cret-pw");

// What the data source under test runs: the ERP's lookup, or the print queue's insert.
void runStatement(DataSource& source, bool erp, const QString& lot)
{
    if (erp) {
        QCOMPARE(LookupOrder(source, lot).rowCount, 1);
        return;
    }
    QueueLabels(source, Product, lot, QStringLiteral("2024/10/15"), QStringLiteral("2025/01/13"),
                QStringLiteral("08"));
}

int count(const QList<QStringList>& rows, const QString& lot)
{
    return int(std::count(rows.begin(), rows.end(), QStringList{lot}));
}

} // namespace

class TestBoundedWaits : public QObject
{
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void givenUpConnectionsAreCapped();
};

void TestBoundedWaits::faults_data()
{
    QTest::addColumn<QString>("backend"); // as testBackend() names them, or "freetds"
    QTest::addColumn<bool>("erp");        // the ERP's lookup, else the print queue's insert
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("kept");   // a statement ran before, so the connection is kept
    QTest::addColumn<int>("written"); // rows of the faulted insert afterwards
    // The driver ends the wait itself, as it is asked to cancel or at its own timeout a second
    // past the bound: the failure then comes before the grace has passed, unless the driver
    // or the station tries again.
    QTest::addColumn<bool>("driverEnds");

    QTest::newRow("psqlODBC: login, server silent")
        << "postgresql" << true << Fault::SilentLogin << false << 0 << true;
    QTest::newRow("FreeTDS: login, port silent")
        << "freetds" << true << Fault::SilentLogin << false << 0 << true;
    QTest::newRow("psqlODBC: lookup on a kept connection, reply lost")
        << "postgresql" << true << Fault::RepliesLost << true << 0 << false;
    QTest::newRow("psqlODBC: insert on a kept connection, its check's reply lost")
        << "postgresql" << false << Fault::RepliesLost << true << 0 << false;
    QTest::newRow("psqlODBC: insert, its reply lost")
        << "postgresql" << false << Fault::InsertReplyLost << false << 1 << false;
    QTest::newRow("postgresql: lookup on a kept connection, table locked")
        << "postgresql" << true << Fault::TableLocked << true << 0 << true;
    QTest::newRow("postgresql: insert on a kept connection, table locked")
        << "postgresql" << false << Fault::TableLocked << true << 0 << true;
    QTest::newRow("sqlite-file: lookup on a kept connection, file locked")
        << "sqlite-file" << true << Fault::TableLocked << true << 0 << true;
    QTest::newRow("sqlite-odbc: insert through the data source, file locked")
        << "sqlite-odbc" << false << Fault::TableLocked << true << 0 << false;
}

void TestBoundedWaits::faults()
{
    QFETCH(QString, backend);
    QFETCH(bool, erp);
    QFETCH(Fault, fault);
    QFETCH(bool, kept);
    QFETCH(int, written);
    QFETCH(bool, driverEnds);

    const bool freeTds = backend == QLatin1String("freetds");
    const Backend databases = testBackend(freeTds ? QStringLiteral("postgresql") : backend);
    resetDatabases(databases);
    addOrder(databases, Faulted, Product, 3600.0);
    addOrder(databases, Recovered, Product, 3600.0);
    const QString name = erp ? QStringLiteral("ADOQuery1") : QStringLiteral("ADOQuery2");
    const bool login = fault == Fault::SilentLogin;
    const WaitBounds bounds{login ? Bound : OtherBound, login ? OtherBound : Bound};

    auto silent = freeTds ? std::make_unique<SilentServer>() : nullptr;
    auto proxy = !freeTds && fault != Fault::TableLocked
                     ? std::make_unique<FaultProxy>(postgresPort())
                     : nullptr;
    QString setting = erp ? databases.erp : databases.queue;
    DataSource::PasswordSource password;
    if (freeTds) {
        // Written by hand without a TDS version, as a person might.
        setting = QStringLiteral("Driver={FreeTDS};Server=127.0.0.1;Port=%1;Database=A01;UID=sa1")
                      .arg(silent->port());
        password = [] { return std::optional<QString>(TdsPassword); };
    } else {
        if (proxy)
            setting = withPort(setting, proxy->port());
        if (erp)
            password = databases.erpPasswordSource();
    }

    {
        DataSource source(name, setting, password, bounds);
        if (kept) {
            if (erp)
                QCOMPARE(LookupOrder(source, Recovered).rowCount, 1);
            else
                QCOMPARE(QueueEntryExists(source, Product, Recovered), 0);
        }
        std::unique_ptr<TableLock> lock;
        switch (fault) {
        case Fault::SilentLogin:
            if (proxy)
                proxy->swallowNewConnections();
            break;
        case Fault::RepliesLost:
            proxy->swallowReplies();
            break;
        case Fault::InsertReplyLost:
            proxy->swallowRepliesAfter(InsertOnly);
            break;
        case Fault::TableLocked:
            lock = std::make_unique<TableLock>(
                erp ? databases.erp : databases.queue, erp ? databases.erpPassword : std::nullopt,
                erp ? QStringLiteral("MOCTA") : QStringLiteral("列印"));
            break;
        }

        QElapsedTimer clock;
        clock.start();
        QString message;
        try {
            runStatement(source, erp, Faulted);
        } catch (const DatabaseFailure& failure) {
            message = failure.message();
        }
        const qint64 elapsed = clock.elapsed();
        qInfo("failed after %lld ms", elapsed);
        // A driver that keeps to its own limit, the bound, gives its own words.
        const QString noAnswer =
            QStringLiteral("%1：資料庫在 %2 秒內沒有回應").arg(name).arg(Bound);
        if (driverEnds)
            QVERIFY2(!message.isEmpty() && message != noAnswer, qPrintable(message));
        else
            QCOMPARE(message, noAnswer);
        QVERIFY2(elapsed >= Bound * 1000, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed <= Bound * 1000 + CancelGraceMilliseconds + SlackMs,
                 qPrintable(QString::number(elapsed)));
        if (driverEnds)
            QVERIFY2(elapsed < Bound * 1000 + CancelGraceMilliseconds,
                     qPrintable(QString::number(elapsed)));

        // The fault passes; the data source starts afresh at its next statement.
        lock.reset();
        if (proxy)
            proxy->heal();
        if (!freeTds) {
            try {
                runStatement(source, erp, Recovered);
            } catch (const DatabaseFailure& failure) {
                QFAIL(qPrintable(failure.message()));
            }
            if (QTest::currentTestFailed())
                return;
        }
    }
    if (!erp) {
        const QList<QStringList> rows = readRows(databases.queue, std::nullopt,
                                                 QStringLiteral("列印"), {QStringLiteral("LotNo")});
        QCOMPARE(count(rows, Faulted), written);
        QCOMPARE(count(rows, Recovered), 1);
        QCOMPARE(rows.size(), written + 1);
    }

    if (freeTds) {
        // A connection given up may go on in its driver: a fallback to another protocol
        // version would happen there.
        if (!QTest::qWaitFor([] { return ThreadPark::shared().busy() == 0; }, 5000))
            qInfo("the connection given up still waits in FreeTDS");
        const QByteArray wire = silent->received();
        QVERIFY(!wire.contains(TdsPassword.toLatin1()));
        QVERIFY(!wire.contains(QByteArray(reinterpret_cast<const char*>(TdsPassword.utf16()),
                                          TdsPassword.size() * 2)));
        QCOMPARE(silent->connections(), 1);
    }
    // Once the network lets go, a connection that was given up ends on its own.
    silent.reset();
    proxy.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ThreadPark::shared().busy(), std::size_t(0), 10000);
}

namespace {

// What this process holds now: its threads, and its sockets.
std::pair<int, int> threadsAndSockets()
{
    const int threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    int sockets = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        sockets += fd.symLinkTarget().contains(QLatin1String("socket:")) ? 1 : 0;
    return {threads, sockets};
}

} // namespace

// An ERP that goes silent after each login: 200 lookups leave no more than the cap of
// connections given up to their driver, each failing at once beyond it; once the network
// lets go they end, and their threads are parked for the next connection.
void TestBoundedWaits::givenUpConnectionsAreCapped()
{
#ifndef Q_OS_LINUX
    QSKIP("reads /proc");
#endif
    const Backend databases = testBackend(QStringLiteral("postgresql"));
    resetDatabases(databases);
    addOrder(databases, Faulted, Product, 3600.0);
    auto proxy = std::make_unique<FaultProxy>(postgresPort());
    proxy->swallowRepliesAfter(Faulted.toUtf8());
    DataSource erp(QStringLiteral("ADOQuery1"), withPort(databases.erp, proxy->port()),
                   databases.erpPasswordSource(), WaitBounds{1, 1});
    QCOMPARE(LookupOrder(erp, Recovered).rowCount, 0); // the thread, its connection, the store
    const auto [threadsBefore, socketsBefore] = threadsAndSockets();

    int tooMany = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            LookupOrder(erp, Faulted);
            QFAIL("a lookup was answered");
        } catch (const TooManyGivenUp&) {
            ++tooMany;
        } catch (const DatabaseFailure& failure) {
            QCOMPARE(failure.message(), QStringLiteral("ADOQuery1：資料庫在 1 秒內沒有回應"));
        }
    }
    QCOMPARE(tooMany, 200 - DataSource::MaxGivenUp);
    QCOMPARE(erp.givenUpStillRunning(), DataSource::MaxGivenUp);
    const auto [threadsAfter, socketsAfter] = threadsAndSockets();
    qInfo("threads %d -> %d, sockets %d -> %d", threadsBefore, threadsAfter, socketsBefore,
          socketsAfter);
    // Each connection given up holds a thread, its socket and the proxy's two for it.
    QVERIFY(threadsAfter <= threadsBefore + DataSource::MaxGivenUp);
    QVERIFY(socketsAfter <= socketsBefore + 3 * DataSource::MaxGivenUp);

    proxy.reset(); // closes every connection: the drivers return
    QTRY_COMPARE_WITH_TIMEOUT(erp.givenUpStillRunning(), 0, 10000);
}

QTEST_GUILESS_MAIN(TestBoundedWaits)
#include "tst_boundedwaits.moc"
