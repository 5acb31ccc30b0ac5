/*
 * Opens a data source's link when it is first needed, keeps it for later calls, and turns a failed
 * login into one message for the user. inspect and driverDescription both go through connect,
 * which returns at once when the link is already up. Otherwise connect asks for the password, logs
 * in through SQLite or ODBC, and either records the connection or throws. It announces the store
 * and the login to `progress` before waiting for each. disconnect puts the state back so that the
 * next connect starts afresh.
 */
#include "Connection.h"

#include "BoundedCall.h"
#include "ConnectionString.h"
#include "CredentialStore.h"
#include "DatabaseFailure.h"
#include "DriverPassword.h"
#include "ErpIdentity.h"
#include "Keepalive.h"
#include "LoginFailure.h"
#include "OdbcString.h"

#include <algorithm>
#include <limits>

namespace {

const QString Store = QStringLiteral("密碼儲存區");

} // namespace

Connection::Connection(ConnectionConfig config)
    : m_config(std::move(config)),
      m_sqlite(ConnectionTarget::parse(m_config.setting).kind == ConnectionTarget::Kind::Sqlite)
{
}

Connection::~Connection()
{
    disconnect();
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
            // A store that fails does not stop the login, which is tried without a password; the
            // reason is kept for the message in case the server refuses.
            storeProblem = failure.message();
        }
    }

    progress.expect(DatabaseWaited, bounds.loginSeconds);
    QString message;
    LoginProblem problem = LoginProblem::Other;
    // Raised after the store has been asked, so the flag covers the login and not the wait for the
    // password.
    if (m_config.loggingIn)
        m_config.loggingIn->store(true);
    beforeStep(ConnectionStep::Login, progress);
    try {
        // The drivers' own limits are the station's bounds.
        if (m_sqlite) {
            // The product is taken in 64 bits and then capped: a bound of 3,000,000 seconds would
            // be 3,000,000,000 ms, more than an int holds, and becomes 2,147,483,647.
            m_link = openSqliteLink(target.target, m_config.readOnly,
                                    int(qMin<qint64>(qint64(bounds.statementSeconds) * 1000,
                                                     std::numeric_limits<int>::max())));
        } else {
            QString odbc = withVerifiedServer(withKeepalive(
                withTransactionRollback(withEncryption(withTdsVersion(target.target)))));
            // Thrown inside the try, so that a problem found before the login goes through the
            // same message building as a login that failed.
            if (const QString problem = passwordProblem(odbc, password); !problem.isEmpty())
                throw DatabaseFailure(problem);
            if (!password.isEmpty())
                odbc = withPassword(odbc, password);
            m_link = openOdbcLink(
                odbc, {bounds.loginSeconds, bounds.statementSeconds, m_config.readOnly});
        }
    } catch (const LoginFailure& failure) {
        message = failure.message();
        problem = ClassifyLogin(target.target, message, failure.states(), failure.natives());
    } catch (const DatabaseFailure& failure) {
        message = failure.message();
    }
    if (m_config.loggingIn)
        m_config.loggingIn->store(false);
    // From here on the link alone tells success from failure: both handlers above leave it null
    // and only fill in the message.
    if (m_link) {
        afterStep(ConnectionStep::Login, progress);
        // A login answered after its bound starts nothing more; what follows it is bounded
        // like a statement.
        if (progress.boundPassed()) {
            // `m_connected` is still false here, so the next call logs in again.
            m_link.reset();
            throw BoundPassed();
        }
        progress.expect(DatabaseWaited, bounds.statementSeconds);
        m_connected = true;
        m_lastAnswer = std::chrono::steady_clock::now();
        m_transactions = m_link->transactions();
        return;
    }
    if (m_sqlite)
        message = QStringLiteral("%1: %2").arg(message, target.target);
    // Done before the lines below are built from the driver's text or joined to it.
    if (password.size() >= 3)
        message.replace(password, QLatin1String("****"));
    const QString unproven = unprovenServerLine(target.target, message);
    const QString refused =
        unproven.isEmpty() ? encryptionRefusedLine(target.target, message) : QString();
    // Leaving Refused behind also keeps the hint about the stored password, further down, out of
    // the message.
    if (!unproven.isEmpty() || !refused.isEmpty())
        problem = LoginProblem::Other; // it says what happened
    // The line about the server's identity takes precedence over the general one for the kind of
    // problem. Whichever is chosen goes above the driver's text, while the encryption line and the
    // store's hint go below it.
    const QString line =
        !unproven.isEmpty()
            ? unproven
            : LoginProblemLine(problem, m_config.name, target.target, bool(m_config.password));
    if (!line.isEmpty())
        message = line + QLatin1Char('\n') + message;
    if (!refused.isEmpty())
        message += QLatin1Char('\n') + refused;
    // The store matters only to a login that the server refused, with no password of the
    // string's own.
    const OdbcString odbc = OdbcString::parse(target.target);
    const bool ownPassword = std::any_of(PasswordKeys().cbegin(), PasswordKeys().cend(),
                                         [&](const QString& key) { return odbc.contains(key); });
    if (problem == LoginProblem::Refused && m_config.password && !ownPassword && password.isEmpty())
        message += QLatin1Char('\n') +
                   (storeProblem.isEmpty()
                        ? QStringLiteral("%1：密碼儲存區中沒有已儲存的密碼，請以「資料來源設定」"
                                         "（labelimport-settings）輸入。")
                              .arg(m_config.name)
                        : QStringLiteral("%1：%2").arg(m_config.name, storeProblem));
    throw DatabaseFailure(message);
}

void Connection::beforeStep(ConnectionStep step, CallProgress& progress)
{
    // Both the pointer and the function may be empty, and calling an empty std::function would
    // throw.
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
    // Dropping the link ends its transaction too, so the flag goes with it. Calling this with no
    // link does no harm, which the destructor relies on.
    m_inTransaction = false;
    m_prepared.clear(); // statements before their link
    m_link.reset();
    m_connected = false;
}

void Connection::inspect(const std::function<void(Link&)>& use, CallProgress& progress)
{
    connect(progress);
    // Announced here as well because connect sets no bound when the link is already up.
    progress.expect(DatabaseWaited, m_config.bounds.statementSeconds);
    use(*m_link);
}

QString Connection::driverDescription(CallProgress& progress)
{
    connect(progress);
    return m_link->description();
}
