/*
 * Sorts a failed ODBC login into a kind of problem and words it for the person at the station.
 * ClassifyLogin() decides from the driver's states, native errors and words together with the
 * connection string; LoginProblemLine() then composes the line, naming the server through
 * ShownServer(). Both parse the setting anew and keep no state between calls.
 */
#include "LoginFailure.h"

#include "ConnectionString.h"
#include "ErpIdentity.h"
#include "OdbcString.h"

namespace {

const QString CallIt = QStringLiteral("請通知資訊人員（IT）。");
const QString SettingsProgram = QStringLiteral("「資料來源設定」（labelimport-settings）");

// A missing key and a blank value both come back as an empty string, so callers test only for
// emptiness.
QString value(const OdbcString& odbc, const char* key)
{
    return odbc.value(QLatin1String(key)).value_or(QString()).trimmed();
}

QString dataSourceName(const OdbcString& odbc)
{
    const QString dsn = value(odbc, "DSN");
    return dsn.isEmpty() ? value(odbc, "FileDSN") : dsn;
}

// A driver that needs a server to reach: FreeTDS, the SQL Server drivers, psqlODBC.
bool needsServer(const QString& setting)
{
    return namesSqlServerDriver(setting) || namesPsqlOdbc(setting);
}

// libpq's words for a login that its server refused (psqlODBC reports them all as 08001).
bool libpqRefused(const QString& words)
{
    for (const char* refusal :
         {"password authentication failed", "no password supplied", "no pg_hba.conf entry"}) {
        if (words.contains(QLatin1String(refusal)))
            return true;
    }
    return false;
}

} // namespace

// Takes the most specific name available: host "db1" with port "1433" gives "db1,1433", then come
// the other server keys, and last the data source's name in 「」. Empty when the string has none of
// them.
QString ShownServer(const QString& odbcSetting)
{
    const OdbcString odbc = OdbcString::parse(odbcSetting);
    const ServerAddress address = serverAddress(odbc);
    if (!address.host.isEmpty())
        return address.port.isEmpty() ? address.host : address.host + u',' + address.port;
    for (const char* key : {"Servername", "Address", "Addr"}) {
        if (const QString named = value(odbc, key); !named.isEmpty())
            return named;
    }
    const QString dsn = dataSourceName(odbc);
    return dsn.isEmpty() ? QString() : QStringLiteral("「%1」").arg(dsn);
}

// The order of the tests decides, since one login can match several. Refusal is tested before
// unreachability: state 08001 with "password authentication failed" is Refused, although 08001
// alone would be Unreachable.
LoginProblem ClassifyLogin(const QString& odbcSetting, const QString& words,
                           const QStringList& states, const QList<int>& natives)
{
    const auto has = [&states](const char* state) { return states.contains(QLatin1String(state)); };
    if (has("IM002") || has("IM003"))
        return LoginProblem::NoDataSource;
    const OdbcString odbc = OdbcString::parse(odbcSetting);
    if (!namesServer(odbc) && dataSourceName(odbc).isEmpty() && needsServer(odbcSetting))
        return LoginProblem::NoServer;
    if (has("28000") || has("28P01") || natives.contains(18456) || libpqRefused(words))
        return LoginProblem::Refused;
    // "FATAL:" in the words is a PostgreSQL server's own answer, so the server was reached and the
    // problem falls through to Other.
    if ((has("08001") || has("08S01") || has("HYT00") || has("HYT01")) &&
        !words.contains(QLatin1String("FATAL:")))
        return LoginProblem::Unreachable;
    return LoginProblem::Other;
}

QString LoginProblemLine(LoginProblem problem, const QString& shownName, const QString& odbcSetting,
                         bool storesPassword)
{
    const OdbcString odbc = OdbcString::parse(odbcSetting);
    const QString server = ShownServer(odbcSetting);
    const QString dsn = dataSourceName(odbc);
    switch (problem) {
    case LoginProblem::Other:
        break;
    case LoginProblem::Unreachable: {
        // ShownServer() falls back to the bracketed data source name when the string gives no
        // server; comparing with the same format detects that, and the line then speaks of the
        // data source's server.
        const QString where = !dsn.isEmpty() && server == QStringLiteral("「%1」").arg(dsn)
                                  ? QStringLiteral(" ODBC 資料來源「%1」的伺服器").arg(dsn)
                                  : QStringLiteral("伺服器 %1").arg(server);
        // A backslash without a comma means an instance given by name and no port, as in
        // "HOST\INST". With "HOST\INST,1433" the port is already known and the hint about looking
        // it up is left out.
        const bool named = server.contains(QLatin1Char('\\')) && !server.contains(QLatin1Char(','));
        return QStringLiteral("%1：連不上%2（網路不通、伺服器沒有啟動，或伺服器沒有回應）。%3%4")
            .arg(shownName, where,
                 named ? QStringLiteral("具名執行個體的連接埠由伺服器的 SQL Server Browser"
                                        "（UDP 連接埠 1434）告知：請確認它在執行，且防火牆"
                                        "沒有擋住。")
                       : QString(),
                 CallIt);
    }
    case LoginProblem::Refused:
        return QStringLiteral("%1：伺服器%2拒絕了登入（帳號或密碼不對，或這個帳號不能登入）。%3")
            .arg(shownName, server.isEmpty() ? QString() : QStringLiteral(" %1 ").arg(server),
                 storesPassword ? QStringLiteral("密碼若已變更，請以%1重新輸入；否則%2")
                                      .arg(SettingsProgram, CallIt)
                                : CallIt);
    case LoginProblem::NoServer:
        return QStringLiteral("%1：這台工作站還沒有設定伺服器，尚未完成安裝設定。"
                              "請資訊人員（IT）以%2填入伺服器位址。")
            .arg(shownName, SettingsProgram);
    case LoginProblem::NoDataSource:
        // With a data source name in the string, that name is what could not be found; without
        // one, the driver named in the string is reported instead.
        if (!dsn.isEmpty())
            return QStringLiteral("%1：這台電腦沒有名為「%2」的 ODBC 資料來源。"
                                  "請資訊人員（IT）在這台電腦的 ODBC 設定中建立它。")
                .arg(shownName, dsn);
        return QStringLiteral("%1：這台電腦沒有連線設定所指的 ODBC 驅動程式「%2」。"
                              "請資訊人員（IT）安裝它，或以%3改用已安裝的驅動程式。")
            .arg(shownName, value(odbc, "Driver"), SettingsProgram);
    }
    // Reached for Other, where the empty result means that there is no line to add.
    return {};
}
