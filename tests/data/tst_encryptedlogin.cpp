// The ERP's login through FreeTDS never reaches a server that refuses encryption: against a
// fake server on loopback that takes the client through PRELOGIN, every setting that
// requires encryption (the default, and one written by hand without an encryption, which
// gets it joined) ends the connection before the login, and the message adds the station's
// line on the cause; only a setting that asks for "request" sends its login, readable, and
// the connection check warns of it. What the server received is read back for the
// password, in clear and in the obfuscated form of a TDS 7 login.

#include "ConnectionCheck.h"
#include "ConnectionSettings.h"
#include "ConnectionString.h"
#include "DataSource.h"
#include "FakeTdsServer.h"
#include "OdbcString.h"
#include "TestDatabases.h"
#include "ThreadPark.h"

#include <QElapsedTimer>
#include <QtTest>

Q_DECLARE_METATYPE(FakeTdsServer::Answer)

namespace {

constexpr int LoginBound = 2;
// A refusal comes in well under a second; the slack is for a loaded machine.
constexpr int QuickMs = 5000;
const QString Password = QStringLiteral("Tds-S3cret-pw");
// The start of the station's line on a refused encryption.
const QString RefusedLine = QStringLiteral("伺服器不接受加密的登入");

// The ERP's default setting pointed at `port`. Windows' default names SQL Server's own
// driver, which Wine lacks: there the FreeTDS default, reached through Wine's ODBC, stands
// in for it.
QString defaultSetting(int port)
{
#ifdef Q_OS_WIN
    OdbcString odbc = OdbcString::parse(QStringLiteral(
        "Driver={FreeTDS};Server=;Database=A01;UID=sa1;TDS_Version=7.4;Encryption=require"));
#else
    OdbcString odbc =
        OdbcString::parse(ConnectionSettings::defaultValue(ConnectionSettings::ErpKey));
#endif
    setServerAddress(odbc, {QStringLiteral("127.0.0.1"), QString::number(port)});
    return odbc.toString();
}

} // namespace

class TestEncryptedLogin : public QObject
{
    Q_OBJECT

private slots:
    void login_data();
    void login();
};

void TestEncryptedLogin::login_data()
{
    QTest::addColumn<QString>("written"); // "%1" for the port; empty: the default setting
    QTest::addColumn<FakeTdsServer::Answer>("answer");
    QTest::addColumn<int>("serverEncryption"); // the server's ENCRYPTION option
    QTest::addColumn<int>("asked");            // the client's ENCRYPTION option
    QTest::addColumn<QByteArray>("packets");   // the types of the packets the server got
    QTest::addColumn<QString>("message");      // a part of the failure's message
    QTest::addColumn<bool>("refusedLine");     // the station's line on a refused encryption
    QTest::addColumn<bool>("loginSent");       // the password went out, obfuscated
    QTest::addColumn<int>("withinMs");

    using A = FakeTdsServer::Answer;
    const QString handWritten =
        QStringLiteral("Driver={FreeTDS};Server=127.0.0.1;Port=%1;Database=A01;UID=sa1");
    const QByteArray preLogin(1, FakeTdsServer::PreLogin);
    const QByteArray login(1, FakeTdsServer::Login7);
    const QString driver = QStringLiteral("[FreeTDS]");
    const int silentMs = LoginBound * 1000 + CancelGraceMilliseconds + QuickMs;

    QTest::newRow("encryption refused, the default setting")
        << QString() << A::Encryption << int(FakeTdsServer::EncryptNotSupported)
        << int(FakeTdsServer::EncryptOn) << preLogin << driver << true << false << QuickMs;
    QTest::newRow("encryption refused, written without an encryption")
        << handWritten << A::Encryption << int(FakeTdsServer::EncryptNotSupported)
        << int(FakeTdsServer::EncryptOn) << preLogin << driver << true << false << QuickMs;
    QTest::newRow("encryption refused, Encryption=request: the login goes out")
        << handWritten + QStringLiteral(";Encryption=request") << A::Encryption
        << int(FakeTdsServer::EncryptNotSupported) << int(FakeTdsServer::EncryptOff)
        << preLogin + login << driver << false << true << QuickMs;
    QTest::newRow("encryption agreed: a TLS handshake, no login in clear")
        << QString() << A::Encryption << int(FakeTdsServer::EncryptOn)
        << int(FakeTdsServer::EncryptOn) << preLogin + preLogin << driver << false << false
        << QuickMs;
    // FreeTDS ends the login itself at its limit, the bound, and gives its own words.
    QTest::newRow("never answers") << QString() << A::Silent << 0 << int(FakeTdsServer::EncryptOn)
                                   << preLogin << driver << false << false << silentMs;
    QTest::newRow("closes after PRELOGIN")
        << QString() << A::Close << 0 << int(FakeTdsServer::EncryptOn) << preLogin << driver
        << false << false << QuickMs;
}

void TestEncryptedLogin::login()
{
    QFETCH(QString, written);
    QFETCH(FakeTdsServer::Answer, answer);
    QFETCH(int, serverEncryption);
    QFETCH(int, asked);
    QFETCH(QByteArray, packets);
    QFETCH(QString, message);
    QFETCH(bool, refusedLine);
    QFETCH(bool, loginSent);
    QFETCH(int, withinMs);

    auto server =
        std::make_unique<FakeTdsServer>(answer, FakeTdsServer::Encryption(serverEncryption));
    const QString setting =
        written.isEmpty() ? defaultSetting(server->port()) : written.arg(server->port());
    const DataSource::PasswordSource password = [] { return std::optional<QString>(Password); };

    QElapsedTimer clock;
    clock.start();
    const QString failure = loginFailure(setting, password, {LoginBound, 5});
    const qint64 elapsed = clock.elapsed();
    qInfo("failed after %lld ms: %s", elapsed, qPrintable(failure));

    QVERIFY2(failure.contains(message), qPrintable(failure));
    QCOMPARE(failure.contains(QLatin1Char('\n') + RefusedLine), refusedLine);
    QVERIFY2(elapsed <= withinMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(server->connections(), 1);
    QCOMPARE(server->clientEncryption(), asked);
    QCOMPARE(server->packetTypes().toHex(), packets.toHex());
    const QByteArray wire = server->received();
    QVERIFY(!holdsClearPassword(wire, Password));
    QCOMPARE(holdsObfuscatedPassword(wire, Password), loginSent);

    // The connection check warns of a setting that lets the login go out; its own login
    // would wait the check's full bound on the silent server.
    if (answer != FakeTdsServer::Answer::Silent) {
        const ConnectionCheckResult check =
            CheckConnection(setting, StationTables::Orders, password);
        QVERIFY(!check.connected);
        QCOMPARE(check.weakEncryption.has_value(), loginSent);
        QCOMPARE(check.connectionMessage.contains(RefusedLine), refusedLine);
    }

    server.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ThreadPark::shared().busy(), std::size_t(0), 10000);
}

QTEST_GUILESS_MAIN(TestEncryptedLogin)
#include "tst_encryptedlogin.moc"
