#include "Connection.h"

#include "BoundedCall.h"
#include "ConnectionString.h"
#include "CredentialStore.h"
#include "DatabaseFailure.h"
#include "Keepalive.h"
#include "OdbcHandles.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

namespace {

const QString Store = QStringLiteral("密碼儲存區");

// Qt's connections are named process-wide; a random part keeps this one's apart from every
// other.
QString uniqueConnectionName(const QString& name)
{
    return QStringLiteral("labelimport:%1:%2")
        .arg(name)
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

QString Connection::driverMessage(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

Connection::Connection(ConnectionConfig config)
    : m_config(std::move(config)), m_connectionName(uniqueConnectionName(m_config.name)),
      m_sqlite(ConnectionTarget::parse(m_config.setting).kind == ConnectionTarget::Kind::Sqlite)
{
}

Connection::~Connection()
{
    disconnect();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void Connection::connect(CallProgress& progress)
{
    if (m_connected)
        return;
    const ConnectionTarget target = ConnectionTarget::parse(m_config.setting);
    const WaitBounds& bounds = m_config.bounds;
    QString password;
    QString storeProblem;
    if (!m_sqlite && m_config.password) {
        // The store bounds its own wait; this bound is only the backstop.
        progress.expect(Store, CredentialStore::AnswerSeconds + 2 * CancelGraceMilliseconds / 1000);
        try {
            password = m_config.password().value_or(QString());
        } catch (const CredentialStoreFailure& failure) {
            storeProblem = failure.message();
        }
    }

    progress.expect(DatabaseWaited, bounds.loginSeconds);
    QString message;
    bool late = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            m_sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), m_connectionName);
        // The drivers' own limits are the station's bounds: where a driver keeps to its
        // limit, the clerk reads its own words.
        if (m_sqlite) {
            // mode=rw: a missing file is an error, never a new empty database.
            db.setDatabaseName(QUrl::fromLocalFile(target.target).toString(QUrl::FullyEncoded) +
                               QLatin1String(m_config.readOnly ? "?mode=ro" : "?mode=rw"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(qint64(bounds.statementSeconds) * 1000));
        } else {
            QString odbc = withKeepalive(
                withTransactionRollback(withEncryption(withTdsVersion(target.target))));
            if (!password.isEmpty())
                odbc = withPassword(odbc, password);
            db.setDatabaseName(qtOdbcDatabaseName(odbc));
            db.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                    .arg(bounds.loginSeconds)
                    .arg(bounds.statementSeconds) +
                (m_config.readOnly ? QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY")
                                   : QString()));
        }
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        beforeStep(ConnectionStep::Login, progress);
        const bool opened = db.open();
        if (opened)
            afterStep(ConnectionStep::Login, progress);
        if (opened) {
            // A login answered after its bound starts nothing more; the driver calls that
            // follow are bounded like a statement.
            late = progress.boundPassed();
            if (!late) {
                m_connected = true;
                m_lastAnswer = std::chrono::steady_clock::now();
                progress.expect(DatabaseWaited, bounds.statementSeconds);
                useTransactions();
                return;
            }
            db.close();
        } else {
            message = driverMessage(db.lastError());
            if (m_sqlite)
                message = QStringLiteral("%1: %2").arg(message, target.target);
            if (!db.isValid())
                message =
                    QStringLiteral("%1：無法使用資料庫驅動程式（%2）").arg(m_config.name, message);
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    if (late)
        throw BoundPassed();
    if (password.size() >= 3)
        message.replace(password, QLatin1String("****"));
    if (const QString refused = encryptionRefusedLine(target.target, message); !refused.isEmpty())
        message += QLatin1Char('\n') + refused;
    if (!storeProblem.isEmpty())
        message += QStringLiteral("\n%1：%2").arg(m_config.name, storeProblem);
    throw DatabaseFailure(message);
}

void Connection::useTransactions()
{
    QSqlDatabase db = database();
    const QVariant handle = db.driver()->handle();
    if (m_sqlite || odbcDatabaseProduct(handle).contains(QLatin1String("SQLite")))
        m_transactions = Transactions::Immediate;
    else if (db.driver()->hasFeature(QSqlDriver::Transactions) && odbcSetSerializable(handle))
        m_transactions = Transactions::Driver;
    else
        m_transactions = Transactions::None;
}

void Connection::beforeStep(ConnectionStep step, CallProgress& progress)
{
    if (m_config.faults && m_config.faults->beforeStep)
        m_config.faults->beforeStep(step, progress);
}

void Connection::afterStep(ConnectionStep step, CallProgress& progress)
{
    if (m_config.faults && m_config.faults->afterStep)
        m_config.faults->afterStep(step, progress);
}

void Connection::disconnect()
{
    m_inTransaction = false;
    m_prepared.clear();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
}

void Connection::inspect(const std::function<void(const QSqlDatabase&)>& use,
                         CallProgress& progress)
{
    connect(progress);
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    use(database());
}

QString Connection::driverDescription(CallProgress& progress)
{
    connect(progress);
    QSqlDatabase db = database();
    if (m_sqlite) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT sqlite_version()"));
        return QStringLiteral("SQLite %1")
            .arg(query.next() ? query.value(0).toString() : QString());
    }
    return odbcDriverDescription(db.driver()->handle());
}
