// What the ERP's driver gets when the setting carries a certificate authority: through
// FreeTDS a section of the station's own named in place of the server, the rest of the
// string as written; through Microsoft's drivers "Encrypt=yes"; and a refusal, before any
// connection, wherever the authority could not be applied.

#include "DatabaseFailure.h"
#include "ErpIdentity.h"
#include "FreeTdsSection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs withVerifiedServer() over a table of settings and checks both of its outcomes: a rewritten
// driver string, or a DatabaseFailure whose message explains the refusal. For FreeTDS the string
// is only half the result, so the section it names is read back from the station's configuration
// file. The rows differ by platform, since FreeTDS with an authority is refused on Windows. Each
// row gets a fresh temporary directory for its authority file.
class TestErpIdentity : public QObject
{
    Q_OBJECT

private slots:
    void driverString_data();
    void driverString();
};

void TestErpIdentity::driverString_data()
{
    QTest::addColumn<QString>("setting");  // "%1": an authority file that exists
    QTest::addColumn<QString>("expected"); // "%s": the section's name; empty: refused
    QTest::addColumn<QString>("section");  // what the section holds after its name

    // Ends in ";" so that a row can append its server directly.
    const QString tds = QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;"
                                       "Encryption=require;ErpCertificateAuthority=%1;");
    const QString kept = QStringLiteral("Driver={FreeTDS};Database=A01;UID=sa1;TDS_Version=7.4;"
                                        "Encryption=require");
    // Encryption=off passes here because no authority is set; the same value with one is refused
    // below.
    QTest::newRow("no authority: as written")
        << "Driver={FreeTDS};Server=erp;Encryption=off"
        << "Driver={FreeTDS};Server=erp;Encryption=off" << QString();
#ifdef Q_OS_WIN
    QTest::newRow("FreeTDS: refused on Windows")
        << tds + "Server=erp.plant.lan;Port=1433" << QString() << QString();
    QTest::newRow("SQL Server: Encrypt=yes joined")
        << "Driver={SQL Server};Server=erp,1433;UID=sa1;ErpCertificateAuthority=system"
        << "Driver={SQL Server};Server=erp,1433;UID=sa1;Encrypt=yes" << QString();
#else
    QTest::newRow("FreeTDS: host and port into the section")
        << tds + "Server=erp.plant.lan;Port=1433" << kept + ";Servername=%s"
        << "\thost = erp.plant.lan\n\tport = 1433\n\tca file = %1\n"
           "\tcheck certificate hostname = yes\n\tencryption = require\n";
    // An instance takes the place of the port: no port line is written.
    QTest::newRow("FreeTDS: an instance into the section")
        << tds + "Server=erp\\SQLEXPRESS" << kept + ";Servername=%s"
        << "\thost = erp\n\tinstance = SQLEXPRESS\n\tca file = %1\n"
           "\tcheck certificate hostname = yes\n\tencryption = require\n";
    // The port after the comma is split from an IPv6 host. The setting has no Encryption, and the
    // string gains none, but the section still requires it.
    QTest::newRow("FreeTDS: the system's store")
        << "Driver={FreeTDS};Server=fd00::12,2433;ErpCertificateAuthority=system"
        << "Driver={FreeTDS};Servername=%s"
        << "\thost = fd00::12\n\tport = 2433\n\tca file = system\n"
           "\tcheck certificate hostname = yes\n\tencryption = require\n";
    QTest::newRow("FreeTDS: Encryption=off refused")
        << "Driver={FreeTDS};Server=erp;Encryption=off;ErpCertificateAuthority=%1" << QString()
        << QString();
    // Servername is where the station's own section name goes, so a written one conflicts with it.
    QTest::newRow("FreeTDS: a section of its own refused")
        << tds + "Servername=erp" << QString() << QString();
    QTest::newRow("FreeTDS: a missing file refused")
        << "Driver={FreeTDS};Server=erp;Encryption=require;ErpCertificateAuthority=/nonexistent.pem"
        << QString() << QString();
    // The braces make the newline part of one ODBC value; copied into the file, it would open a
    // [global] section.
    QTest::newRow("FreeTDS: a host that would break the file refused")
        << tds + "Server={erp\n[global]}" << QString() << QString();
#endif
    QTest::newRow("SQL Server: a file refused")
        << "Driver={ODBC Driver 18 for SQL Server};Server=erp;ErpCertificateAuthority=%1"
        << QString() << QString();
    QTest::newRow("SQL Server: Encrypt=no refused")
        << "Driver={SQL Server};Server=erp;Encrypt=no;ErpCertificateAuthority=system" << QString()
        << QString();
    // TrustServerCertificate=yes makes the driver skip validating the certificate, which would
    // leave the authority without effect.
    QTest::newRow("SQL Server: TrustServerCertificate=yes refused")
        << "Driver={ODBC Driver 18 for SQL Server};Server=erp;TrustServerCertificate=yes;"
           "ErpCertificateAuthority=system"
        << QString() << QString();
    QTest::newRow("a data source: refused")
        << "DSN=erp;ErpCertificateAuthority=system" << QString() << QString();
}

void TestErpIdentity::driverString()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QFETCH(QString, section);

    QTemporaryDir dir;
    const QString authority = dir.filePath(QStringLiteral("ca.pem"));
    // Opening for writing creates the file, and the temporary QFile closes it at once. It stays
    // empty: the accepted rows need it only to exist.
    QFile(authority).open(QIODevice::WriteOnly);
    setting = setting.arg(authority);

    QString driver, failure;
    try {
        driver = withVerifiedServer(setting);
    } catch (const DatabaseFailure& error) {
        failure = error.message();
    }
    // If nothing was thrown, failure is still empty and the prefix check fails, so a missed
    // refusal cannot pass.
    if (expected.isEmpty()) {
        QVERIFY2(failure.startsWith(QStringLiteral("已設定 ErpCertificateAuthority，但")),
                 qPrintable(failure));
        return;
    }
    QCOMPARE(failure, QString());
    // The section's name is not known beforehand, so it is taken from the result: everything after
    // "Servername=", which must therefore come last. Without one it is empty, and so is the row's
    // "%s".
    const QString name = driver.section(QStringLiteral("Servername="), 1);
    QCOMPARE(driver, QString(expected).replace(QLatin1String("%s"), name));
    if (section.isEmpty())
        return;
    QFile conf(stationFreeTdsConf());
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // Searches from the section's header on, so the lines must follow it directly and in order,
    // while other sections may stand in the same file.
    QVERIFY2(QString::fromUtf8(conf.readAll())
                 .contains(QLatin1Char('[') + name + QLatin1String("]\n") + section.arg(authority)),
             qPrintable(stationFreeTdsConf()));
    // FreeTDS finds its configuration through this variable; without it the named section would
    // not be looked up in the station's file.
    QCOMPARE(qEnvironmentVariable("FREETDSCONF"), stationFreeTdsConf());
}

QTEST_GUILESS_MAIN(TestErpIdentity)
#include "tst_erpidentity.moc"
