/*
 * Builds the connection settings for four ways of reaching the ERP, print queue and product master
 * databases, and creates, fills, reads and locks their tables for the tests. A test takes a
 * Backend from testBackends(), empties its tables with resetDatabases(), adds orders and looks at
 * the outcome with readRows(). Where a setting passes through fixtureSetting(), SQLite behind ODBC
 * is opened as a plain file, so the fixture reaches the same rows without the ODBC driver.
 * Connections are closed as each helper returns, except the one TableLock keeps to hold its lock.
 */
#include "TestDatabases.h"

#include "ConnectionSettings.h"
#include "ConnectionString.h"
#include "CredentialStore.h"
#include "DatabaseFailure.h"
#include "FixtureSql.h"
#include "TdsErp.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

const QString NullText = QStringLiteral("<null>");

namespace {

// "TA002" holds the lot number blank-padded to this width, as the ERP keeps it.
constexpr int LotWidth = 11;

// Takes the name of the environment variable that holds the database name, not the database name
// itself. No password goes into the string; the ERP's travels in Backend::erpPassword.
QString postgresSetting(const char* databaseVariable)
{
    return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=%2;"
                          "UID=%3")
        .arg(requiredEnv("LABELIMPORT_TEST_PG_PORT"), requiredEnv(databaseVariable),
             requiredEnv("LABELIMPORT_TEST_PG_USER"));
}

// The folder of the SQLite files, kept until the test program ends.
const QDir& sqliteFolder()
{
#ifdef Q_OS_WIN
    // Under Wine the ODBC drivers are the host's, which open host paths: the files go under
    // the host's /tmp (drive Z:) and are named without the drive, which the tests' current
    // drive supplies on the Windows side.
    static QTemporaryDir folder(QStringLiteral("Z:/tmp/labelimport-sqlite-XXXXXX"));
    // Cuts the two characters "Z:", so "Z:/tmp/labelimport-sqlite-ab12cd" becomes
    // "/tmp/labelimport-sqlite-ab12cd".
    static const QDir dir(folder.path().mid(2));
#else
    // Has to be static: QTemporaryDir deletes the folder with its files when it is destroyed,
    // while the QDir below only holds the path.
    static QTemporaryDir folder;
    static const QDir dir(folder.path());
#endif
    if (!folder.isValid())
        qFatal("test fixture: no temporary folder: %s", qPrintable(folder.errorString()));
    return dir;
}

QString sqliteSetting(const QString& file)
{
    return QStringLiteral("sqlite:") + sqliteFolder().filePath(file);
}

// The SQL of one column type, as each database spells it.
struct Dialect
{
    QString fixedText; // blank-padded, compared without trailing blanks
    QString text;
    QString quantity;
};

// Anything that is not PostgreSQL gets SQLite's spelling, so the TDS server must be branched off
// before this is called. The "%1" in `fixedText` stays open for the caller to fill with the width.
// SQLite needs COLLATE RTRIM to ignore trailing blanks, which PostgreSQL's character(n) does by
// itself.
Dialect dialectOf(const FixtureSql& sql)
{
    if (sql.isPostgres())
        return {QStringLiteral("character(%1)"), QStringLiteral("text"),
                QStringLiteral("numeric(16, 3)")};
    return {QStringLiteral("NCHAR(%1) COLLATE RTRIM"), QStringLiteral("TEXT"),
            QStringLiteral("NUMERIC(16, 3)")};
}

// The table name is quoted here, but the definitions go into the SQL as they are, so callers quote
// the column names themselves.
void recreate(FixtureSql& sql, const QString& table, const QStringList& columnDefinitions)
{
    sql.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted(table)));
    sql.exec(QStringLiteral("CREATE TABLE %1 (%2)")
                 .arg(quoted(table), columnDefinitions.join(QStringLiteral(", "))));
}

// Passes no password, so it suits only databases whose login needs none, such as the print queue
// and the product master.
void recreateTextTable(const QString& setting, const QString& table, const QStringList& columns)
{
    FixtureSql sql(setting);
    QStringList definitions;
    for (const QString& column : columns)
        definitions << quoted(column) + QLatin1Char(' ') + dialectOf(sql).text;
    recreate(sql, table, definitions);
}

const QLatin1String SqliteOdbcPrefix("Driver={SQLite3};Database=");

// The SQLite file behind an ODBC connection string is reached through SQLite's API directly.
QString fixtureSetting(const QString& setting)
{
    // A data source name does not tell which file lies behind it, so the path comes from the
    // environment.
    if (setting == QLatin1String("DSN=Label-Acess"))
        return QStringLiteral("sqlite:") + requiredEnv("LABELIMPORT_TEST_ODBC_QUEUE_FILE");
    if (setting == QLatin1String("DSN=MAIN-Acess"))
        return QStringLiteral("sqlite:") + requiredEnv("LABELIMPORT_TEST_ODBC_MASTER_FILE");
    // "Driver={SQLite3};Database=/tmp/x/erp.sqlite" becomes "sqlite:/tmp/x/erp.sqlite". All that
    // follows the prefix is taken as the path, so no further key may come after Database.
    if (setting.startsWith(SqliteOdbcPrefix))
        return QStringLiteral("sqlite:") + setting.mid(SqliteOdbcPrefix.size());
    return setting;
}

} // namespace

QString requiredEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // A variable that is set but empty counts as missing too.
    if (value.isEmpty())
        qFatal("test fixture: %s is not set; run the tests through tools/test.sh", name);
    return value;
}

DataSource::PasswordSource Backend::erpPasswordSource() const
{
    // The lambda captures this copy rather than `this`, so the password source stays valid after
    // the Backend is gone.
    const std::optional<QString> password = erpPassword;
    return [password] { return password; };
}

QList<Backend> testBackends()
{
    QList<Backend> backends;
    backends << Backend{QStringLiteral("sqlite-file"), sqliteSetting(QStringLiteral("erp.sqlite")),
                        sqliteSetting(QStringLiteral("queue.sqlite")),
                        sqliteSetting(QStringLiteral("master.sqlite")), std::nullopt};
    // These three values are not stored in the Backend. Asking for them here ends the program
    // while the backends are being listed, rather than in the middle of a test.
    requiredEnv("ODBCSYSINI");
    requiredEnv("LABELIMPORT_TEST_ODBC_QUEUE_FILE");
    requiredEnv("LABELIMPORT_TEST_ODBC_MASTER_FILE");
    // The ERP file is the same erp.sqlite that the "sqlite-file" backend uses, so rows left by one
    // are seen by the other until resetDatabases() runs.
    backends << Backend{QStringLiteral("sqlite-odbc"),
                        SqliteOdbcPrefix + sqliteFolder().filePath(QStringLiteral("erp.sqlite")),
                        QStringLiteral("DSN=Label-Acess"), QStringLiteral("DSN=MAIN-Acess"),
                        std::nullopt};
    backends << Backend{QStringLiteral("postgresql"), postgresSetting("LABELIMPORT_TEST_PG_ERP_DB"),
                        postgresSetting("LABELIMPORT_TEST_PG_QUEUE_DB"),
                        postgresSetting("LABELIMPORT_TEST_PG_MASTER_DB"),
                        requiredEnv("LABELIMPORT_TEST_PG_PASSWORD")};
    // The print queue and product master are the very databases of the "postgresql" backend; only
    // the ERP differs.
    backends << Backend{QStringLiteral("sqlserver-tds"),
                        tdsErpSetting(requiredEnv("LABELIMPORT_TEST_TDS_SERVER_PORT")),
                        postgresSetting("LABELIMPORT_TEST_PG_QUEUE_DB"),
                        postgresSetting("LABELIMPORT_TEST_PG_MASTER_DB"),
                        requiredEnv("LABELIMPORT_TEST_TDS_PASSWORD")};
    return backends;
}

// Builds the whole list first, so even a test of a single SQLite backend needs the PostgreSQL and
// TDS variables set.
Backend testBackend(const QString& name)
{
    for (const Backend& backend : testBackends()) {
        if (backend.name == name)
            return backend;
    }
    qFatal("test fixture: no backend named %s", qPrintable(name));
}

void resetDatabases(const Backend& backend, LotComparison lots, const QString& productType)
{
    // FixtureSql and dialectOf() cover only PostgreSQL and SQLite spellings here, so the TDS
    // server gets its table from resetTdsErp(). `productType` has an effect only on this branch.
    if (namesFreeTds(backend.erp)) {
        resetTdsErp(backend.erp, backend.erpPassword, lots == LotComparison::IgnoringCase,
                    productType);
    } else {
        FixtureSql sql(fixtureSetting(backend.erp), backend.erpPassword);
        const Dialect dialect = dialectOf(sql);
        QString lotType = dialect.fixedText.arg(LotWidth);
        if (lots == LotComparison::IgnoringCase) {
            if (sql.isPostgres()) {
                // The collation belongs to the database and outlives the dropped table, so a
                // second reset finds it there; hence IF NOT EXISTS. Level 2 strength ignores case
                // but still tells accents apart, and only a nondeterministic collation may call
                // strings with different bytes equal.
                sql.exec(
                    QStringLiteral("CREATE COLLATION IF NOT EXISTS \"lot_ci\" (provider = icu, "
                                   "locale = 'und-u-ks-level2', deterministic = false)"));
                lotType += QStringLiteral(" COLLATE \"lot_ci\"");
            } else {
                // Replaces the type instead of adding to it, because `fixedText` already carries
                // COLLATE RTRIM and NOCASE has to take its place.
                lotType = QStringLiteral("NCHAR(%1) COLLATE NOCASE").arg(LotWidth);
            }
        }
        recreate(sql, QStringLiteral("MOCTA"),
                 {quoted(QStringLiteral("TA001")) + QLatin1Char(' ') + dialect.fixedText.arg(4),
                  quoted(QStringLiteral("TA002")) + QLatin1Char(' ') + lotType,
                  quoted(QStringLiteral("TA006")) + QLatin1Char(' ') + dialect.text,
                  quoted(QStringLiteral("TA015")) + QLatin1Char(' ') + dialect.quantity});
        // addOrderValues() pads every lot, and NOCASE would then miss "L1" against "L1" with nine
        // blanks, so the trigger trims the stored value after each insert. It must be created
        // again on every reset, since SQLite drops a table's triggers along with the table.
        if (lots == LotComparison::IgnoringCase && !sql.isPostgres())
            sql.exec(
                QStringLiteral("CREATE TRIGGER \"MOCTA_unpadded\" AFTER INSERT ON \"MOCTA\" BEGIN "
                               "UPDATE \"MOCTA\" SET \"TA002\" = rtrim(NEW.\"TA002\") WHERE rowid "
                               "= NEW.rowid; END"));
    }
    recreateTextTable(fixtureSetting(backend.master), QStringLiteral("MAIN"), mainColumns());
    recreateTextTable(fixtureSetting(backend.queue), QStringLiteral("列印"), queueColumns());
}

void addOrder(const Backend& backend, const QString& lot, const QString& product,
              std::optional<double> quantity)
{
    // Only a null QString becomes a null product; an empty one is stored as empty text. A missing
    // quantity is bound as a null that still has the type double.
    addOrderValues(backend, lot, product.isNull() ? QVariant() : QVariant(product),
                   quantity ? QVariant(*quantity) : QVariant(QMetaType(QMetaType::Double)));
}

void addOrderValues(const Backend& backend, const QString& lot, const QVariant& product,
                    const QVariant& quantity, const QString& productSql)
{
    // `productSql` is put into the statement as it is and must hold exactly one "?", or the four
    // values below no longer match the placeholders.
    const QString insert =
        QStringLiteral("INSERT INTO \"MOCTA\" (\"TA001\", \"TA002\", \"TA006\", \"TA015\") "
                       "VALUES (?, ?, %1, ?)")
            .arg(productSql);
    // "A123" gets seven blanks to reach 11 characters. A longer lot is passed on uncut, so the
    // database decides what happens to it.
    const QVariantList values{QStringLiteral("5101"),
                              lot.size() < LotWidth ? lot.leftJustified(LotWidth) : lot, product,
                              quantity};
    // The connection is a temporary that ends with this statement, so it is gone before the caller
    // goes on.
    FixtureSql(fixtureSetting(backend.erp), backend.erpPassword).exec(insert, values);
}

QList<QStringList> readRows(const QString& setting, const std::optional<QString>& password,
                            const QString& table, const QStringList& columns,
                            const QString& orderBy)
{
    // Column names are quoted here, whereas `orderBy` is appended as raw SQL and must come with
    // its own quotes.
    QStringList names;
    for (const QString& column : columns)
        names << quoted(column);
    QString select =
        QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), quoted(table));
    if (!orderBy.isEmpty())
        select += QStringLiteral(" ORDER BY ") + orderBy;
    return FixtureSql(setting, password).rows(select, NullText);
}

QStringList mainColumns()
{
    QStringList columns;
    // Pads the number to two digits in base 10: 1 gives "F01" and 27 gives "F27".
    for (int i = 1; i <= 27; ++i)
        columns << QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
    return columns;
}

// resetDatabases() creates the table from this list. Note that "列印" names both the table and its
// second column.
QStringList queueColumns()
{
    return {
        QStringLiteral("已列印"),       QStringLiteral("列印"),         QStringLiteral("品名"),
        QStringLiteral("LotNo"),        QStringLiteral("製造日期"),     QStringLiteral("保存期限"),
        QStringLiteral("保存時間"),     QStringLiteral("充填起始番號"), QStringLiteral("合格判定"),
        QStringLiteral("合格判定代碼"), QStringLiteral("標籤張數")};
}

QString unreachableErpSetting()
{
    return QStringLiteral("Driver={FreeTDS};Server=127.0.0.1;Port=%1;Database=A01;UID=sa1")
        .arg(requiredEnv("LABELIMPORT_TEST_TDS_PORT"));
}

QString loginFailure(const QString& setting, const DataSource::PasswordSource& password,
                     WaitBounds bounds)
{
    // Both the construction and the driver query stand inside the try, so a DatabaseFailure from
    // either is reported. Any other exception passes through to the caller.
    try {
        DataSource erp(QStringLiteral("ADOQuery1"), setting, password, bounds);
        erp.driverDescription();
    } catch (const DatabaseFailure& error) {
        return error.message();
    }
    return QString();
}

int postgresPort()
{
    return requiredEnv("LABELIMPORT_TEST_PG_PORT").toInt();
}

QString withPort(const QString& odbcSetting, int port)
{
    static const QRegularExpression portKey(QStringLiteral("(^|;)\\s*Port\\s*=\\s*\\d+"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = portKey.match(odbcSetting);
    if (!match.hasMatch())
        qFatal("test fixture: no port in %s", qPrintable(odbcSetting));
    return QString(odbcSetting)
        .replace(match.capturedStart(), match.capturedLength(),
                 match.captured(1) + QStringLiteral("Port=%1").arg(port));
}

TableLock::TableLock(const QString& setting, const std::optional<QString>& password,
                     const QString& table)
{
    // Kept as a member because the lock lasts only as long as this connection's open transaction.
    // The first two branches below lock more than `table` and do not use its name.
    m_sql = std::make_unique<FixtureSql>(fixtureSetting(setting), password);
    if (namesFreeTds(setting)) {
        m_sql->exec(QStringLiteral("BEGIN TRAN"));
        return;
    }
    if (m_sql->isSqlite()) {
        m_sql->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        return;
    }
    // PostgreSQL holds a table lock until the transaction ends, so autocommit has to be off before
    // LOCK TABLE runs.
    m_sql->begin();
    m_sql->exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(quoted(table)));
}

// Defined here, where FixtureSql is a complete type, as unique_ptr needs it to delete the
// connection; the header only declares the class.
TableLock::~TableLock() = default;

void restartPostgres()
{
    const QString command = requiredEnv("LABELIMPORT_TEST_PG_RESTART");
#ifdef Q_OS_WIN
    // Under Wine a host program runs detached, and its exit status never comes back: the
    // shell writes it into a file, which is awaited.
    const QString status = sqliteFolder().filePath(QStringLiteral("restart-status"));
    // A status left by an earlier restart would end the wait below at once and pass for this one's
    // result.
    QFile::remove(status);
    // The status is written under another name and then renamed, so the awaited file never appears
    // while it is still empty.
    if (!QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("%1; echo $? >'%2.new' && mv '%2.new' '%2'").arg(command, status)}))
        qFatal("test fixture: cannot start /bin/sh to restart PostgreSQL");
    QFile file(status);
    // Looks every 100 ms for up to two minutes. After a timeout the file is still missing, so
    // opening it fails and the program ends below.
    for (int waited = 0; !file.exists() && waited < 120000; waited += 100)
        QThread::msleep(100);
    if (!file.open(QIODevice::ReadOnly) || file.readAll().trimmed() != "0")
        qFatal("test fixture: restarting PostgreSQL failed");
#else
    QProcess restart;
    restart.setProcessChannelMode(QProcess::ForwardedChannels);
    restart.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // waitForFinished also returns false when the shell could not be started. The exit code means
    // something only after a normal exit, so the exit status is checked before it.
    if (!restart.waitForFinished(120000) || restart.exitStatus() != QProcess::NormalExit ||
        restart.exitCode() != 0)
        qFatal("test fixture: restarting PostgreSQL failed");
#endif
}

void storeErpPassword(const Backend& backend)
{
    const CredentialStore store;
    // Without the removal, a password stored for an earlier backend would still be found by a test
    // whose backend has none.
    if (backend.erpPassword)
        store.write(CredentialStore::ErpPasswordKey, *backend.erpPassword);
    else
        store.remove(CredentialStore::ErpPasswordKey);
}

// The ERP password is not written here; a test that needs it calls storeErpPassword() as well.
void writeSettings(const Backend& backend, const QString& iniPath)
{
    ConnectionSettings settings(iniPath, QString(), QString());
    settings.setConnectionString(ConnectionSettings::ErpKey, backend.erp);
    settings.setConnectionString(ConnectionSettings::PrintQueueKey, backend.queue);
    settings.setConnectionString(ConnectionSettings::ProductMasterKey, backend.master);
}
