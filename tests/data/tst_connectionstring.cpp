// What reaches the ODBC driver manager: Qt's ODBC driver puts "DSN=" before any string that
// names neither a driver nor a server, and the password is joined in memory only.

#include "ConnectionString.h"

#include <QtTest>

class TestConnectionString : public QObject
{
    Q_OBJECT

private slots:
    void qtDatabaseName_data();
    void qtDatabaseName();
    void password_data();
    void password();
    void tdsVersion_data();
    void tdsVersion();
};

void TestConnectionString::qtDatabaseName_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // Qt prefixes "DSN=" to it unless it names a driver

    QTest::newRow("bare data source") << "DSN=Label-Acess"
                                      << "Label-Acess";
    QTest::newRow("data source after other keys") << "UID=clerk;DSN=MAIN-Acess"
                                                  << "MAIN-Acess;UID=clerk";
    QTest::newRow("braced data source") << "DSN={Label-Acess};PWD={a;DSN=b}"
                                        << "Label-Acess;PWD={a;DSN=b}";
    QTest::newRow("driver string as it stands")
        << "Driver={FreeTDS};Server=erp;Port=1433;Database=A01;UID=sa1"
        << "Driver={FreeTDS};Server=erp;Port=1433;Database=A01;UID=sa1";
    QTest::newRow("server string as it stands") << "Server=erp;DSN=x"
                                                << "Server=erp;DSN=x";
}

void TestConnectionString::qtDatabaseName()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QCOMPARE(qtOdbcDatabaseName(setting), expected);
}

void TestConnectionString::password_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    QTest::newRow("appended") << "Driver={FreeTDS};Database=A01;UID=sa1"
                              << "secret"
                              << "Driver={FreeTDS};Database=A01;UID=sa1;PWD=secret";
    QTest::newRow("braced when it holds ; or }") << "DSN=x"
                                                 << "a;b}c"
                                                 << "DSN=x;PWD={a;b}}c}";
    QTest::newRow("stored password replaces a written one") << "DSN=x;PWD=old;UID=u"
                                                            << "new"
                                                            << "DSN=x;PWD=new;UID=u";
}

void TestConnectionString::password()
{
    QFETCH(QString, setting);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(withPassword(setting, password), expected);
}

void TestConnectionString::tdsVersion_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected"); // what the driver manager gets

    QTest::newRow("FreeTDS without a version gets 7.4")
        << "Driver={FreeTDS};Server=erp;Database=A01;UID=sa1"
        << "Driver={FreeTDS};Server=erp;Database=A01;UID=sa1;TDS_Version=7.4";
    QTest::newRow("FreeTDS by its library's path")
        << "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=erp"
        << "Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=erp;TDS_Version=7.4";
    QTest::newRow("a written version stays, whatever its case")
        << "Driver={FreeTDS};tds_version=7.1;Server=erp"
        << "Driver={FreeTDS};tds_version=7.1;Server=erp";
    QTest::newRow("another driver is left alone") << "Driver={PostgreSQL Unicode};Server=db"
                                                  << "Driver={PostgreSQL Unicode};Server=db";
    QTest::newRow("a data source is left alone") << "DSN=Label-Acess"
                                                 << "DSN=Label-Acess";
}

void TestConnectionString::tdsVersion()
{
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    QCOMPARE(withTdsVersion(setting), expected);
}

QTEST_APPLESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
