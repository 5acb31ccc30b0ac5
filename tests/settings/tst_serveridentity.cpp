// Whether the ERP server proves who it is. The tests' TDS server shows, on one port each, a
// certificate signed by the tests' authority for localhost, one for another host, a
// self-signed one, an expired one, and a relay that ends TLS with a certificate of its own
// and logs in upstream. With ErpCertificateAuthority set only the first logs in, no login
// reaches anyone else (the relay least of all), and the failure says in Chinese that the
// server could not prove who it is; without it every one logs in, and the connection test
// warns. Its request log shows what logins arrived.

#include "CheckReport.h"
#include "ConnectionCheck.h"
#include "ConnectionSettings.h"
#include "DataSource.h"
#include "ErpIdentity.h"
#include "FreeTdsSection.h"
#include "TdsErp.h"
#include "TestDatabases.h"
#include "ThreadPark.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Unproven = QStringLiteral("ERP 伺服器無法證明自己的身分");
const QString Unverified = QStringLiteral("警告：沒有設定 ErpCertificateAuthority");

// The authority: the tests' own file; on Windows the system's store, the only one there.
QString authority()
{
#ifdef Q_OS_WIN
    return QStringLiteral("system");
#else
    return requiredEnv("LABELIMPORT_TEST_TDS_CA");
#endif
}

// The logins in the request log from byte `from` on, as "<mode> <user>".
QStringList loginsSince(qint64 from)
{
    return tdsRequestsSince(from, [](const TdsRequest& r) {
        return r.kind == QLatin1String("login") ? r.mode + u' ' + r.name : QString();
    });
}

} // namespace

class TestServerIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void certificates_data();
    void certificates();
    void atTheDoor_data();
    void atTheDoor();
};

// The ERP's table, so that a connection test through each port runs to its end.
void TestServerIdentity::initTestCase()
{
    const Backend tds = testBackend(QStringLiteral("sqlserver-tds"));
    resetTdsErp(tds.erp, tds.erpPassword, false, QStringLiteral("nvarchar(60)"));
}

void TestServerIdentity::certificates_data()
{
    QTest::addColumn<QByteArray>("portVariable");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withAuthority");
    QTest::addColumn<QStringList>("logins"); // what reached the server: "<mode> <user>"
    QTest::addColumn<QString>("authority");  // empty: the tests' own (see authority())

    const struct
    {
        const char* name;
        const char* port;
        const char* host;
        QStringList loginsWithout;
    } servers[] = {
        {"verified", "LABELIMPORT_TEST_TDS_SERVER_PORT", "localhost", {"normal sa1"}},
        {"verified, by address", "LABELIMPORT_TEST_TDS_SERVER_PORT", "127.0.0.1", {"normal sa1"}},
        {"another host's", "LABELIMPORT_TEST_TDS_OTHER_HOST_PORT", "localhost", {"other-host sa1"}},
        {"self-signed", "LABELIMPORT_TEST_TDS_SELF_SIGNED_PORT", "localhost", {"self-signed sa1"}},
        {"expired", "LABELIMPORT_TEST_TDS_EXPIRED_PORT", "localhost", {"expired sa1"}},
        {"the relay's",
         "LABELIMPORT_TEST_TDS_RELAY_PORT",
         "localhost",
         {"relay sa1", "no-encryption sa1"}},
    };
    for (const auto& server : servers) {
        QStringList withAuthority;
#ifndef Q_OS_WIN
        // Windows: FreeTDS is refused with an authority before it connects.
        if (QByteArray(server.name).startsWith("verified"))
            withAuthority = server.loginsWithout;
#endif
        QTest::addRow("%s, authority set", server.name)
            << QByteArray(server.port) << QString::fromLatin1(server.host) << true << withAuthority
            << QString();
        QTest::addRow("%s, no authority", server.name)
            << QByteArray(server.port) << QString::fromLatin1(server.host) << false
            << server.loginsWithout << QString();
    }
    // The system's store holds no authority of the tests'.
    QTest::newRow("verified, the system's store")
        << QByteArray("LABELIMPORT_TEST_TDS_SERVER_PORT") << QStringLiteral("localhost") << true
        << QStringList() << QStringLiteral("system");
}

void TestServerIdentity::certificates()
{
    QFETCH(QByteArray, portVariable);
    QFETCH(QString, host);
    QFETCH(bool, withAuthority);
    QFETCH(QStringList, logins);
    QFETCH(QString, authority);
    if (authority.isEmpty())
        authority = ::authority();

    const QString plain = QStringLiteral("Driver={FreeTDS};Server=%1;Port=%2;Database=A01;"
                                         "UID=sa1;TDS_Version=7.4")
                              .arg(host, requiredEnv(portVariable.constData()));
    const QString setting = withAuthority ? withCertificateAuthority(plain, authority) : plain;
    const Backend tds = testBackend(QStringLiteral("sqlserver-tds"));
    const QString password = *tds.erpPassword;
    const DataSource::PasswordSource source = tds.erpPasswordSource();

    const qint64 from = tdsLogSize();
    const QString failure = loginFailure(setting, source, {5, 10});
    qInfo("%s", qPrintable(failure));
    const bool loggedIn = !logins.isEmpty();
#ifndef Q_OS_WIN
    if (withAuthority) {
        // The section that FreeTDS read: the user's alone.
        QFile conf(stationFreeTdsConf());
        QVERIFY(conf.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(conf.readAll());
        QVERIFY2(text.contains(QStringLiteral("\thost = %1\n\tport = %2\n\tca file = %3\n"
                                              "\tcheck certificate hostname = yes\n")
                                   .arg(host, requiredEnv(portVariable.constData()), authority)),
                 qPrintable(text));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(conf.permissions() & others, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(conf).path()).permissions() & others,
                 QFileDevice::Permissions());
    }
#endif
    QVERIFY2(failure.isEmpty() == loggedIn, qPrintable(failure));
    if (!loggedIn) {
#ifdef Q_OS_WIN
        QVERIFY2(failure.contains(QStringLiteral("Windows")), qPrintable(failure));
#else
        QVERIFY2(failure.startsWith(Unproven +
                                    QStringLiteral("：它出示的憑證沒有通過 "
                                                   "ErpCertificateAuthority（") +
                                    authority),
                 qPrintable(failure));
        QVERIFY2(failure.section(QLatin1Char('\n'), 1).contains(QLatin1String("[FreeTDS]")),
                 qPrintable(failure));
#endif
        QVERIFY(!failure.contains(password));
    }
    if (QFileInfo::exists(qEnvironmentVariable("LABELIMPORT_TEST_TDS_LOG")))
        QCOMPARE(loginsSince(from), logins);

    const ConnectionCheckResult check = CheckConnection(setting, StationTables::Orders, source);
    QCOMPARE(check.connected, loggedIn);
    QCOMPARE(check.passed(), loggedIn); // through the relay too: nothing shows it
    QCOMPARE(check.identityVerified(), withAuthority && loggedIn);
    const QString report = CheckReport(QStringLiteral("ADOQuery1"), check);
    QCOMPARE(report.contains(Unverified), !withAuthority);
    QCOMPARE(report.contains(QStringLiteral("伺服器身分：已驗證")), withAuthority && loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(ThreadPark::shared().busy(), std::size_t(0), 10000);
}

// The setting in any layer, taken or refused at the door like ErpServer, and what the ERP's
// data source is made with.
void TestServerIdentity::atTheDoor_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("carried"); // what the data source's setting carries; empty: refused

    QTest::newRow("system, any case") << " System "
                                      << "system";
#ifdef Q_OS_WIN
    QTest::newRow("a file: not on Windows") << "C:/certs/erp-ca.pem" << QString();
#else
    QTest::newRow("an absolute path") << "/etc/ssl/erp-ca.pem"
                                      << "/etc/ssl/erp-ca.pem";
    QTest::newRow("a path with a blank") << "/etc/ssl/erp ca.pem"
                                         << "/etc/ssl/erp ca.pem";
    QTest::newRow("relative") << "erp-ca.pem" << QString();
    QTest::newRow("a ; freetds.conf cannot carry") << "/etc/ssl/a;b.pem" << QString();
    QTest::newRow("a # freetds.conf cannot carry") << "/etc/ssl/a#b.pem" << QString();
    QTest::newRow("two blanks freetds.conf would make one") << "/etc/ssl/a  b.pem" << QString();
    QTest::newRow("longer than freetds.conf reads")
        << "/" + QString(230, QLatin1Char('a')) << QString();
#endif
}

void TestServerIdentity::atTheDoor()
{
    QFETCH(QString, value);
    QFETCH(QString, carried);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString machine = dir.filePath(QStringLiteral("machine.ini"));
    {
        QFile file(machine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nADOQuery1.ConnectionString=\"Driver={FreeTDS};Server=erp;UID=sa1\"\n"
                   "ErpCertificateAuthority=\"" +
                   value.toUtf8() + "\"\n");
    }
    const ConnectionSettings settings(dir.filePath(QStringLiteral("user.ini")), machine, QString());
    const QString setting = settings.dataSourceSetting(ConnectionSettings::ErpKey);
    QCOMPARE(settings.connectionString(ConnectionSettings::ErpKey),
             QStringLiteral("Driver={FreeTDS};Server=erp;UID=sa1"));
    if (carried.isEmpty()) {
        QVERIFY2(settings.problem().contains(QStringLiteral("ErpCertificateAuthority 的值「")),
                 qPrintable(settings.problem()));
        QCOMPARE(certificateAuthorityOf(setting), QString());
        return;
    }
    QCOMPARE(settings.problem(), QString());
    QCOMPARE(certificateAuthorityOf(setting), carried);
    QCOMPARE(settings.source(ConnectionSettings::ErpCertificateAuthorityKey),
             SettingSource::Machine);
}

QTEST_GUILESS_MAIN(TestServerIdentity)
#include "tst_serveridentity.moc"
