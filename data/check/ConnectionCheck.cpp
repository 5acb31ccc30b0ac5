/*
 * Tests one connection setting end to end and gathers the findings in a single
 * ConnectionCheckResult. What the setting's text alone reveals is read first, then the login is
 * tried, and only a successful login leads on to the table, index and text checks. Database
 * failures become messages in the result, so a missing table does not keep the text check from
 * running. Later steps build on earlier ones: the driver name obtained at login selects the SQL of
 * the text check, and the missing columns decide whether the index is looked at. The password is
 * remembered on its way to the driver so that it can be masked at the end.
 */
#include "ConnectionCheck.h"

#include "ConnectionString.h"
#include "ErpIdentity.h"
#include "ErpServer.h"
#include "Failure.h"
#include "InstanceLookup.h"
#include "OdbcString.h"

namespace StationTables {
const TableUse Orders{QStringLiteral("MOCTA"),
                      {QStringLiteral("TA002"), QStringLiteral("TA006"), QStringLiteral("TA015")},
                      {QStringLiteral("TA002")},
                      StationSources::Erp()};
const TableUse PrintQueue{QStringLiteral("列印"),
                          {QStringLiteral("已列印"), QStringLiteral("列印"), QStringLiteral("品名"),
                           QStringLiteral("LotNo"), QStringLiteral("製造日期"),
                           QStringLiteral("保存期限"), QStringLiteral("保存時間"),
                           QStringLiteral("充填起始番號"), QStringLiteral("合格判定"),
                           QStringLiteral("合格判定代碼"), QStringLiteral("標籤張數")},
                          {QStringLiteral("品名"), QStringLiteral("LotNo")},
                          StationSources::PrintQueue()};
const TableUse ProductMaster{QStringLiteral("MAIN"),
                             [] {
                                 QStringList columns;
                                 // The number is padded to two digits with zeros: 1 gives F01 and
                                 // 27 gives F27.
                                 for (int i = 1; i <= 27; ++i)
                                     columns
                                         << QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
                                 return columns;
                             }(),
                             {QStringLiteral("F01")},
                             StationSources::ProductMaster()};
} // namespace StationTables

// Ten characters counting the space in the middle, so the database has to report a length of 10.
const QString CheckText = QStringLiteral("許功蓋 列印品名測試");

namespace {

// "{T}.{a}, {T}.{b}": qualified, because SQLite takes an unknown name in double quotes for a
// text literal, and an unqualified probe of a missing column would pass there.
QString qualified(const QString& table, const QStringList& columns)
{
    QStringList names;
    // The braces stay in the text; the data source replaces them with the connected driver's own
    // quotes.
    for (const QString& column : columns)
        names << QLatin1Char('{') + table + QLatin1String("}.{") + column + QLatin1Char('}');
    return names.join(QLatin1String(", "));
}

// Runs a select that returns no rows; false with the driver's message when it fails.
bool probe(DataSource& source, const QString& what, const QString& table, QString& message)
{
    try {
        // WHERE 1=0 still makes the database resolve the table and column names, so a missing one
        // fails without any row being read. No result columns are named because no field is
        // fetched.
        source.select({QStringLiteral("SELECT %1 FROM {%2} WHERE 1=0").arg(what, table), {}}, {});
        source.close();
        return true;
    } catch (const Failure& failure) {
        message = failure.message();
        return false;
    }
}

void checkTable(DataSource& source, ConnectionCheckResult& result)
{
    const TableUse& use = result.table;
    QString message;
    // One select settles the usual case of a complete table. Only when it fails do the narrower
    // probes run: MAIN without F05 takes 1 + 1 + 27 = 29 selects.
    if (probe(source, qualified(use.table, use.columns), use.table, message)) {
        result.tableFound = true;
        return;
    }
    // Selecting * names no column, so a failure here points to the table itself. It also
    // overwrites the message of the first probe, which may have been about a column.
    if (!probe(source, QStringLiteral("*"), use.table, message)) {
        result.tableMessage = message;
        return;
    }
    result.tableFound = true;
    for (const QString& column : use.columns) {
        // Any failure of this probe counts the column as missing, and only the first one's message
        // is kept.
        if (!probe(source, qualified(use.table, {column}), use.table, message)) {
            result.missingColumns << column;
            if (result.tableMessage.isEmpty())
                result.tableMessage = message;
        }
    }
}

// The desktop database's SQL knows no CAST; every other database casts the parameter to a
// character type of its own (not a national one), as the station's text columns are, so
// that the text passes through the database's and the client's character sets. Length
// functions: LEN on SQL Server and the desktop database, LENGTH elsewhere.
Statement textStatement(const QString& driver)
{
    // The match is case-sensitive, against the name as the driver reports it.
    const bool desktop = driver.contains(QLatin1String("ACCESS"));
    const bool sqlServer = driver.contains(QLatin1String("SQL Server"));
    const QString text =
        desktop ? QStringLiteral(":t") : QStringLiteral("CAST(:t AS VARCHAR(100))");
    const QString counted =
        desktop ? QStringLiteral(":u") : QStringLiteral("CAST(:u AS VARCHAR(100))");
    const QString length = desktop || sqlServer ? QStringLiteral("LEN") : QStringLiteral("LENGTH");
    // The same text is bound under two names, once to come back and once to be counted. For SQL
    // Server this gives SELECT CAST(:t AS VARCHAR(100)), LEN(CAST(:u AS VARCHAR(100))).
    return {QStringLiteral("SELECT %1, %2(%3)").arg(text, length, counted),
            {QStringLiteral("t"), QStringLiteral("n")}};
}

void checkText(DataSource& source, ConnectionCheckResult& result)
{
    try {
        source.select(textStatement(result.driver), {{QStringLiteral(":t"), result.textSent},
                                                     {QStringLiteral(":u"), result.textSent}});
        // If reading the count fails, the returned text is already set but the length stays empty,
        // and textUnchanged() is then false.
        result.textReturned = source.fieldText(QStringLiteral("t"));
        result.textLength = source.fieldInteger(QStringLiteral("n"));
        source.close();
    } catch (const Failure& failure) {
        result.textMessage = failure.message();
    }
}

bool lookUpsPossible(const ConnectionCheckResult& result)
{
    if (!result.tableFound)
        return false;
    // Other missing columns do not matter here: MAIN without F05 still has its index on F01
    // checked.
    for (const QString& column : result.table.lookedUpBy) {
        if (result.missingColumns.contains(column))
            return false;
    }
    return true;
}

void scrub(ConnectionCheckResult& result, const QString& password)
{
    // An empty password, as when none was supplied, would match between all characters, and one of
    // one or two characters would match ordinary words throughout the messages.
    if (password.size() < 3)
        return;
    // A new result field that carries driver text has to join this list.
    for (QString* text : {&result.connectionMessage, &result.driver, &result.tableMessage,
                          &result.index.message, &result.textMessage})
        text->replace(password, QLatin1String("****"));
}

} // namespace

ConnectionCheckResult CheckConnection(const QString& setting, const TableUse& table,
                                      const DataSource::PasswordSource& password,
                                      WaitIndicator* indicator)
{
    ConnectionCheckResult result;
    result.table = table;
    result.textSent = CheckText;
    // Filled in before connecting, so that the warnings are there even when the login fails.
    if (ConnectionTarget::parse(setting).kind == ConnectionTarget::Kind::Odbc) {
        result.clearTextTdsVersion = clearTextTdsVersion(setting);
        result.weakEncryption = weakEncryption(setting);
        result.sqlServerDriver = namesSqlServerDriver(setting);
        result.certificateAuthority = certificateAuthorityOf(setting);
        const ServerAddress server = serverAddress(OdbcString::parse(setting));
        // "erpsrv\SQL2019" without a port is kept for the port lookup; with a port given there is
        // nothing to look up.
        if (!splitInstance(server.host).instance.isEmpty() && server.port.isEmpty())
            result.instanceServer = server.host;
    }

    // The password source runs on the connection's thread: it owns what it uses.
    auto used = std::make_shared<QString>();
    DataSource::PasswordSource remembered;
    if (password)
        remembered = [password, used]() {
            // Runs at each login, so `used` holds the password of the latest one.
            const std::optional<QString> supplied = password();
            *used = supplied.value_or(QString());
            return supplied;
        };

    {
        // The inner scope destroys the data source before this thread reads `used`.
        DataSource source(table.source, setting, remembered, WaitBounds(), indicator);
        try {
            // The data source connects lazily; asking for the description forces the login.
            result.driver = source.driverDescription();
            result.connected = true;
        } catch (const Failure& failure) {
            result.connectionMessage = failure.message();
        }
        if (result.connected && !result.instanceServer.isEmpty()) {
            auto port = std::make_shared<std::optional<int>>();
            const QString server = result.instanceServer;
            try {
                // The port is shared and the server copied, so the work refers to nothing on this
                // stack if the wait ends first. A failure only leaves the port empty.
                source.inspect([port, server](Link&) {
                    const ServerInstance named = splitInstance(server);
                    *port = InstancePort(named.host, named.instance, 1000);
                });
            } catch (const Failure&) {
            }
            result.instancePort = *port;
        }
        if (result.connected) {
            checkTable(source, result);
            if (lookUpsPossible(result))
                result.index = CheckIndex(source, table.table, table.lookedUpBy);
            checkText(source, result);
        }
    }
    // Comes last, once all the messages are in place.
    scrub(result, *used);
    return result;
}
