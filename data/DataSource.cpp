#include "DataSource.h"

#include "ConnectionString.h"
#include "DatabaseFailure.h"
#include "FieldValue.h"
#include "OdbcHandles.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>

namespace {

constexpr int LoginTimeoutSeconds = 15;
constexpr int StatementTimeoutSeconds = 30;

QString uniqueConnectionName(const QString& name)
{
    static QAtomicInt counter;
    return QStringLiteral("labelimport:%1:%2").arg(name).arg(counter.fetchAndAddRelaxed(1));
}

// The driver's own words: the database's text when there is one, else Qt's.
QString driverMessage(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.driverText().trimmed() : text;
}

// Whether a kept connection still reaches its database: the server may have restarted or
// dropped it while it was idle.
bool answers(const QString& connectionName)
{
    QSqlQuery probe(QSqlDatabase::database(connectionName, false));
    return probe.exec(QStringLiteral("SELECT 1"));
}

} // namespace

DataSource::DataSource(QString name, QString connectionSetting, PasswordSource password)
    : m_name(std::move(name)), m_setting(std::move(connectionSetting)),
      m_password(std::move(password)), m_connectionName(uniqueConnectionName(m_name))
{
}

DataSource::~DataSource()
{
    disconnect();
}

void DataSource::close()
{
    m_columns.clear();
    m_rows.clear();
}

bool DataSource::isConnected() const
{
    return m_connected;
}

void DataSource::connect()
{
    if (m_connected)
        return;
    const ConnectionTarget target = ConnectionTarget::parse(m_setting);
    const bool sqlite = target.kind == ConnectionTarget::Kind::Sqlite;
    QString password;
    if (!sqlite && m_password)
        password = m_password().value_or(QString());

    QString message;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), m_connectionName);
        if (sqlite) {
            // mode=rw: a missing file is an error, never a new empty database.
            db.setDatabaseName(QUrl::fromLocalFile(target.target).toString(QUrl::FullyEncoded) +
                               QLatin1String("?mode=rw"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1")
                                     .arg(StatementTimeoutSeconds * 1000));
        } else {
            const QString odbc =
                password.isEmpty() ? target.target : withPassword(target.target, password);
            db.setDatabaseName(qtOdbcDatabaseName(odbc));
            db.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%2")
                    .arg(LoginTimeoutSeconds)
                    .arg(StatementTimeoutSeconds));
        }
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (db.open()) {
            m_connected = true;
            return;
        }
        message = driverMessage(db.lastError());
        if (sqlite)
            message = QStringLiteral("%1: %2").arg(message, target.target);
        if (!db.isValid())
            message = QStringLiteral("%1: the database driver is not available (%2)")
                          .arg(m_name, message);
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    if (password.size() >= 3)
        message.replace(password, QLatin1String("****"));
    throw DatabaseFailure(message);
}

void DataSource::disconnect()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
}

QString DataSource::expand(const QString& text) const
{
    static const QRegularExpression identifier(QStringLiteral("\\{([^{}]+)\\}"));
    const QSqlDriver* driver = QSqlDatabase::database(m_connectionName, false).driver();
    QString sql;
    qsizetype last = 0;
    for (auto it = identifier.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        sql += text.mid(last, match.capturedStart() - last);
        sql += driver->escapeIdentifier(match.captured(1), QSqlDriver::FieldName);
        last = match.capturedEnd();
    }
    return sql + text.mid(last);
}

void DataSource::select(const Statement& statement, const Parameters& parameters)
{
    run(statement, parameters, true);
}

void DataSource::execute(const Statement& statement, const Parameters& parameters)
{
    run(statement, parameters, false);
    close();
}

void DataSource::run(const Statement& statement, const Parameters& parameters, bool keepRows)
{
    close();
    if (!keepRows && m_connected && !answers(m_connectionName))
        disconnect();

    for (;;) {
        const bool fresh = !m_connected;
        connect();
        QString message;
        {
            QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
            query.setForwardOnly(true);
            bool ok = query.prepare(expand(statement.text));
            if (ok) {
                setStatementTimeout(query.result()->handle(), StatementTimeoutSeconds);
                for (const auto& [name, value] : parameters)
                    query.bindValue(name, value);
                ok = query.exec();
            }
            if (ok && keepRows) {
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i)
                    m_columns << (i < statement.columns.size() ? statement.columns.at(i)
                                                               : record.fieldName(i));
                while (query.next()) {
                    QList<QVariant> row;
                    row.reserve(record.count());
                    for (int i = 0; i < record.count(); ++i)
                        row << query.value(i);
                    m_rows.push_back(std::move(row));
                }
                ok = !query.lastError().isValid();
            }
            if (ok)
                return;
            message = driverMessage(query.lastError());
        }
        close();
        disconnect();
        if (fresh || !keepRows)
            throw DatabaseFailure(message);
    }
}

int DataSource::rowCount() const
{
    return static_cast<int>(m_rows.size());
}

const QVariant* DataSource::field(const QString& column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return m_rows.empty() ? nullptr : &m_rows.front().at(i);
    }
    if (m_columns.isEmpty())
        return nullptr;
    throw DatabaseFailure(QStringLiteral("%1: Field '%2' not found").arg(m_name, column));
}

QString DataSource::fieldText(const QString& column) const
{
    const QVariant* value = field(column);
    return value && !value->isNull() ? value->toString() : QString();
}

int DataSource::fieldInteger(const QString& column) const
{
    const QVariant* value = field(column);
    return value ? roundedInteger(*value) : 0;
}

QString DataSource::driverDescription()
{
    connect();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT sqlite_version()"));
        return QStringLiteral("SQLite %1")
            .arg(query.next() ? query.value(0).toString() : QString());
    }
    return odbcDriverDescription(db.driver()->handle());
}

void DataSource::inspect(const std::function<void(const QSqlDatabase&)>& use)
{
    connect();
    use(QSqlDatabase::database(m_connectionName, false));
}
