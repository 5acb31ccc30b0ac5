// The ERP password in the real Secret Service, and how the station's data sources use it:
// joined to the ERP's ODBC connection string at login, never to the other two.

#include "ConnectionSettings.h"
#include "CredentialStore.h"
#include "DataSources.h"
#include "DatabaseFailure.h"
#include "Statements.h"
#include "TestDatabases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Drives a credential store and the data sources that draw on it, row by row. One test writes,
// replaces and removes an entry and reads it back in between. The other writes a settings file,
// sets or removes the stored ERP password, then runs one lookup on the ERP and one on the print
// queue, and compares the outcome with the row. Stored entries outlive a run, so both tests put
// their key in a known state before relying on it.
class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void erpPassword_data();
    void erpPassword();

private:
    QTemporaryDir m_dir;
};

void TestCredentialStore::roundTrip_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("plain") << QStringLiteral("s3cret") << QStringLiteral("s3cret2");
    QTest::newRow("odbc and sql characters")
        << QStringLiteral("pa;ss}w{o'rd=\"x\"") << QStringLiteral("; DROP TABLE x;--");
    // The blanks at both ends and the tab must come back as written: a store that trimmed the text
    // would fail here.
    QTest::newRow("non-ASCII and blanks") << QStringLiteral(" 密碼 ") << QStringLiteral("é\tü");
}

void TestCredentialStore::roundTrip()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const CredentialStore store(QStringLiteral("labelimport-test"));
    const CredentialStore other(QStringLiteral("labelimport-test-other"));
    const QString key = QStringLiteral("ADOQuery1.Password");

    store.remove(key);
    QCOMPARE(store.read(key), std::nullopt);
    store.write(key, first);
    QCOMPARE(store.read(key), std::optional<QString>(first));
    // The same key under another store name finds nothing, so the name keeps entries apart.
    QCOMPARE(other.read(key), std::nullopt);
    store.write(key, second);
    QCOMPARE(store.read(key), std::optional<QString>(second));
    store.remove(key);
    QCOMPARE(store.read(key), std::nullopt);
    store.remove(key); // removing nothing is no failure
}

void TestCredentialStore::erpPassword_data()
{
    QTest::addColumn<QString>("erp");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("stored");  // null: nothing stored
    QTest::addColumn<QString>("failure"); // a part of the message; null: the lookups succeed

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    const Backend file = testBackend(QStringLiteral("sqlite-file"));
    QTest::newRow("postgresql, password stored")
        << pg.erp << pg.queue << *pg.erpPassword << QString();
    QTest::newRow("postgresql, no password stored")
        << pg.erp << pg.queue << QString() << QStringLiteral("no password supplied");
    // A } ends a braced ODBC value unless it is doubled, so this password also exercises the
    // joining.
    QTest::newRow("postgresql, wrong password stored")
        << pg.erp << pg.queue << QStringLiteral("Wr0ng;}pw") << QStringLiteral("password");
    QTest::newRow("sqlite file, a password stored")
        << file.erp << file.queue << QStringLiteral("unused") << QString();
    // The print queue needs a password here, but the ERP's is never given to it.
    QTest::newRow("not joined to the print queue")
        << pg.erp << pg.erp << *pg.erpPassword << QStringLiteral("no password supplied");
}

void TestCredentialStore::erpPassword()
{
    QFETCH(QString, erp);
    QFETCH(QString, queue);
    QFETCH(QString, stored);
    QFETCH(QString, failure);

    const Backend pg = testBackend(QStringLiteral("postgresql"));
    const Backend file = testBackend(QStringLiteral("sqlite-file"));
    resetDatabases(pg);
    resetDatabases(file);
    addOrder(pg, QStringLiteral("PA115A001"), QStringLiteral("PP-A"), 100.0);
    addOrder(file, QStringLiteral("PA115A001"), QStringLiteral("PP-A"), 100.0);

    const QString ini = m_dir.filePath(QStringLiteral("labelimport.ini"));
    // Each row uses the same path, so the previous row's file goes first; on the first row there
    // is none and the call just returns false.
    QFile::remove(ini);
    writeSettings({QStringLiteral("test"), erp, queue, pg.master, std::nullopt}, ini);
    const CredentialStore store;
    if (stored.isNull())
        store.remove(CredentialStore::ErpPasswordKey);
    else
        store.write(CredentialStore::ErpPasswordKey, stored);

    DataSources sources{ConnectionSettings(ini, QString(), QString())};
    try {
        QCOMPARE(LookupOrder(sources.ADOQuery1, QStringLiteral("PA115A001")).rowCount, 1);
        QCOMPARE(QueueEntryExists(sources.ADOQuery2, QStringLiteral("PP-A"),
                                  QStringLiteral("PA115A001")),
                 0);
        // Reached when neither lookup threw, which is wrong for a row that names a failure.
        QVERIFY2(failure.isNull(), "the lookups succeeded");
    } catch (const DatabaseFailure& error) {
        // The null test is needed: every string contains the empty one, so a row expecting success
        // would otherwise accept any message.
        QVERIFY2(!failure.isNull() && error.message().contains(failure),
                 qPrintable(error.message()));
        // Skipped when nothing is stored, since the search for an empty string would succeed and
        // fail the row.
        if (!stored.isEmpty())
            QVERIFY2(!error.message().contains(stored), qPrintable(error.message()));
    }
    const QByteArray settingsText = [&] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!settingsText.contains(pg.erpPassword->toUtf8()));
    // A failed check above returns before this line, so the next row can't count on it and sets
    // the entry itself.
    store.remove(CredentialStore::ErpPasswordKey);
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
