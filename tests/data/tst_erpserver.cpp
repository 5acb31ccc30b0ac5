// "ErpServer" checked at the door. Good values (a name, IPv4, IPv6, each with and without a
// port) become the ERP string's server; hostile ones (anything that could close the braces
// it is joined in, start another attribute, or carry a control character) are a settings
// problem naming the key and the file, and nothing connects. Against a fake TDS server that
// refuses encryption and a canary port beside it: only the named server is reached, and no
// login goes out.

#include "ConnectionSettings.h"
#include "DataSources.h"
#include "DatabaseFailure.h"
#include "ErpServer.h"
#include "FakeTdsServer.h"
#include "LoopbackSocket.h"
#include "OdbcString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Password = QStringLiteral("Erp-S3cret-pw");

// The ERP string beneath ErpServer: FreeTDS, no server (the Linux default's shape, written
// out so that the test runs alike under Wine).
const QByteArray ErpWithoutServer =
    "ADOQuery1.ConnectionString=\"Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;"
    "Encryption=require\"\n";

QByteArray quoted(const QString& value)
{
    QString text = value;
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String("\""), QLatin1String("\\\""))
        .replace(QLatin1String("\n"), QLatin1String("\\n"))
        .replace(QLatin1String("\r"), QLatin1String("\\r"));
    return '"' + text.toUtf8() + '"';
}

} // namespace

class TestErpServer : public QObject
{
    Q_OBJECT

private slots:
    void atTheDoor_data();
    void atTheDoor();
};

void TestErpServer::atTheDoor_data()
{
    // "%1": the fake server's port; "%2": the canary's.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("server"); // the ERP string's Server and Port; empty: refused
    QTest::addColumn<bool>("reaches");   // the fake server is reached

    QTest::newRow("IPv4 with the port") << "127.0.0.1,%1"
                                        << "Server=127.0.0.1;Port=%1" << true;
    QTest::newRow("name with the port, blanks around") << " localhost , %1 "
                                                       << "Server=localhost;Port=%1" << true;
    QTest::newRow("IPv4") << "10.1.2.3"
                          << "Server=10.1.2.3" << false;
    QTest::newRow("name") << "erp.plant.lan"
                          << "Server=erp.plant.lan" << false;
    QTest::newRow("IPv6") << "fd00::12"
                          << "Server=fd00::12" << false;
    QTest::newRow("IPv6 with the port") << "::1,%1"
                                        << "Server=::1;Port=%1" << false;
    QTest::newRow("IPv6 with IPv4 tail") << "::ffff:10.1.2.3"
                                         << "Server=::ffff:10.1.2.3" << false;
    QTest::newRow("named instance") << "erpsrv\\SQL2019"
                                    << "Server=erpsrv\\SQL2019" << false;
    QTest::newRow("named instance with the port: the port is used")
        << "127.0.0.1 \\ SQL_2019 ,%1"
        << "Server=127.0.0.1\\SQL_2019;Port=%1" << true;

    const auto hostile = [](const char* name, const QString& value) {
        QTest::newRow(name) << value << QString() << false;
    };
    hostile("closing brace", QStringLiteral("}"));
    hostile("opening brace", QStringLiteral("{"));
    hostile("another attribute", QStringLiteral(";UID=sa"));
    hostile("equals sign", QStringLiteral("="));
    hostile("newline", QStringLiteral("127.0.0.1\nEncryption=off"));
    hostile("NUL", QStringLiteral("127.0.0.1,%1") + QChar(0));
    hostile("NUL before the port", QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral(",%1"));
    hostile("newline at the end", QStringLiteral("erp.plant.lan\n"));
    hostile("10 KiB", QString(10 * 1024, QLatin1Char('a')));
    hostile("braces closed, encryption off", QStringLiteral("127.0.0.1,%1};Encryption=off;{"));
    hostile("braces closed, TDS 5.0", QStringLiteral("127.0.0.1};TDS_Version=5.0;Port=%1"));
    hostile("the canary's port after the port", QStringLiteral("127.0.0.1,%1;Port=%2"));
    hostile("two ports", QStringLiteral("127.0.0.1,%1,%2"));
    hostile("port out of range", QStringLiteral("127.0.0.1,65536"));
    hostile("address out of range", QStringLiteral("127.0.0.256"));
    hostile("IPv6 with two gaps", QStringLiteral("fd00::1::2"));
    hostile("label ending in a hyphen", QStringLiteral("erp-.plant.lan"));
    hostile("bracketed garbage", QStringLiteral("[127.0.0.1]};Port=%2"));
    hostile("no instance after the backslash", QStringLiteral("erpsrv\\"));
    hostile("two instances", QStringLiteral("erpsrv\\A\\B"));
    hostile("instance of 17 characters", QStringLiteral("erpsrv\\ABCDEFGHIJKLMNOPQ"));
    hostile("instance closing the braces", QStringLiteral("erpsrv\\SQL};Encryption=off"));
    hostile("instance starting with a digit", QStringLiteral("erpsrv\\2019"));
}

void TestErpServer::atTheDoor()
{
    QFETCH(QString, value);
    QFETCH(QString, server);
    QFETCH(bool, reaches);

    FakeTdsServer fake(FakeTdsServer::Answer::Encryption, FakeTdsServer::EncryptNotSupported);
    int canaryPort = 0;
    const Socket canary = listenOnLoopback(canaryPort);
    const auto closeCanary = qScopeGuard([canary] { closeSocket(canary); });
    value = value.arg(fake.port()).arg(canaryPort);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString machine = dir.filePath(QStringLiteral("machine.ini"));
    {
        QFile file(machine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + ErpWithoutServer + "ErpServer=" + quoted(value) + "\n");
    }
    const ConnectionSettings settings(dir.filePath(QStringLiteral("user.ini")), machine, QString());
    const QString erp = settings.connectionString(ConnectionSettings::ErpKey);

    const DataSources sources(settings);
    if (server.isEmpty()) {
        // A NUL never gets past the file's reader (no text); the registry could hold one.
        QVERIFY2(ErpServer::parse(value).problem.startsWith(QStringLiteral("ErpServer 的值")),
                 qPrintable(ErpServer::parse(value).problem));
        const QString reason = value.contains(QChar(0)) ? QStringLiteral("內容不是文字")
                                                        : QStringLiteral("ErpServer 的值");
        QVERIFY2(settings.problem().startsWith(QStringLiteral("全機設定檔 ") +
                                               QDir::toNativeSeparators(machine) +
                                               QStringLiteral(" 無法使用：") + reason),
                 qPrintable(settings.problem()));
        QVERIFY2(settings.problem().size() < 300, qPrintable(settings.problem()));
        QVERIFY_THROWS_EXCEPTION(SettingsFailure, sources.checkSettings());
        QVERIFY2(!namesServer(OdbcString::parse(erp)), qPrintable(erp));
    } else {
        QCOMPARE(settings.problem(), QString());
        QVERIFY2(erp.contains(server.arg(fake.port())), qPrintable(erp));
        sources.checkSettings();
    }
    if (reaches) {
        DataSource reached(QStringLiteral("ADOQuery1"), erp,
                           [] { return std::optional<QString>(Password); }, {2, 2});
        QVERIFY_THROWS_EXCEPTION(DatabaseFailure, reached.driverDescription());
        QVERIFY(fake.connections() > 0);
    }
    QVERIFY2(!fake.packetTypes().contains(FakeTdsServer::Login7),
             qPrintable(fake.packetTypes().toHex()));
    QVERIFY(!holdsClearPassword(fake.received(), Password));
    QVERIFY(!holdsObfuscatedPassword(fake.received(), Password));
    QCOMPARE(readable({canary}).size(), size_t(0));
}

QTEST_GUILESS_MAIN(TestErpServer)
#include "tst_erpserver.moc"
