// A check and its insert as one unit, on every backend, where the network fails at the worst
// moments: a commit whose answer is lost is resolved by reading back on a fresh connection,
// and a begin that fails on a kept connection (the server dropped it while idle) runs again
// on a fresh one. The faults are the connection's seams, since no server can be made to
// fail exactly there.

#include "DataSource.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QtTest>
#include <atomic>

namespace {

const QString Product = QStringLiteral("PP-H500");
const QString Lot = QStringLiteral("PA115A001");

enum class Fault
{
    CommitAnswerLost, // the commit is applied, its answer lost with the connection
    CommitLost,       // the commit is lost with the connection
    ReadBackFails,    // the commit's answer is lost, and so is the read-back's
    BeginFails,       // the begin fails on a kept connection
};

// A fault that happens once, the first time it is asked.
std::function<bool()> once()
{
    auto asked = std::make_shared<std::atomic<bool>>(false);
    return [asked] { return !asked->exchange(true); };
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestTransactions : public QObject
{
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
};

void TestTransactions::faults_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("failure"); // empty: the pair succeeds
    QTest::addColumn<int>("rows");

    const QString maybe = QStringLiteral("Communication link failure\n"
                                         "could not connect to server\n"
                                         "資料可能已經寫入；重新查詢並匯入即可得知");
    for (const Backend& backend : testBackends()) {
        const QByteArray name = backend.name.toUtf8();
        QTest::addRow("%s: commit applied, its answer lost", name.constData())
            << backend << Fault::CommitAnswerLost << QString() << 1;
        QTest::addRow("%s: commit lost", name.constData())
            << backend << Fault::CommitLost << QStringLiteral("Communication link failure") << 0;
        QTest::addRow("%s: commit's answer lost, read-back fails", name.constData())
            << backend << Fault::ReadBackFails << maybe << 1;
        QTest::addRow("%s: begin fails on a kept connection", name.constData())
            << backend << Fault::BeginFails << QString() << 1;
    }
}

void TestTransactions::faults()
{
    QFETCH(Backend, backend);
    QFETCH(Fault, fault);
    QFETCH(QString, failure);
    QFETCH(int, rows);

    resetDatabases(backend);
    DataSource queue(QStringLiteral("ADOQuery2"), backend.queue);
    auto faults = std::make_shared<ConnectionFaults>();
    queue.setFaults(faults);
    QCOMPARE(QueueEntryExists(queue, Product, Lot), 0); // the connection is kept from here on
    switch (fault) {
    case Fault::CommitAnswerLost:
    case Fault::ReadBackFails:
        faults->loseCommitAnswer = once();
        break;
    case Fault::CommitLost:
        faults->loseCommit = once();
        break;
    case Fault::BeginFails:
        faults->failBegin = once();
        break;
    }

    QString message;
    bool queued = false;
    try {
        queued = queue.atomically(
            [](Session& session) {
                if (QueueEntryExists(session, Product, Lot) != 0)
                    return false;
                QueueLabels(session, Product, Lot, QStringLiteral("2026/01/15"),
                            QStringLiteral("2026/04/15"), QStringLiteral("69"));
                return true;
            },
            [fault](Session& session) {
                if (fault == Fault::ReadBackFails)
                    throw DatabaseFailure(QStringLiteral("could not connect to server"));
                return QueueEntryExists(session, Product, Lot) != 0;
            });
    } catch (const DatabaseFailure& caught) {
        message = caught.message();
    }
    QCOMPARE(message, failure);
    QCOMPARE(queued, failure.isEmpty());
    const QList<QStringList> written =
        readRows(backend.queue, std::nullopt, QStringLiteral("列印"), {QStringLiteral("LotNo")});
    QCOMPARE(written.size(), rows);
}

QTEST_GUILESS_MAIN(TestTransactions)
#include "tst_transactions.moc"
