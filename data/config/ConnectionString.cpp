/*
 * Tells what a connection setting names and adjusts ODBC strings for the driver they name. Each
 * `with...` function adds one keyword only if the driver matches and the keyword is absent, so a
 * written value wins and a second pass changes nothing. The checks for weak encryption and
 * clear-text versions look at the string as given, without those additions.
 * encryptionRefusedLine() combines both sides: it applies the default encryption first, then reads
 * the driver's message.
 */
#include "ConnectionString.h"

#include "OdbcString.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QLatin1String SqlitePrefix("sqlite:");
const QString EncryptionKey = QStringLiteral("Encryption");

// FreeTDS's records, each "[FreeTDS][SQL Server]<text>", as their texts.
QStringList freeTdsRecords(const QString& driverMessage)
{
    // Skips the bracketed tags after "[FreeTDS]" and captures up to the next "[". From
    // "[FreeTDS][SQL Server]Unable to connect to data source" it keeps "Unable to connect to data
    // source".
    static const QRegularExpression record(
        QStringLiteral("\\[FreeTDS\\](?:\\[[^\\]]*\\])*([^\\[]*)"));
    QStringList texts;
    for (auto it = record.globalMatch(driverMessage); it.hasNext();)
        texts << it.next().captured(1).trimmed();
    return texts;
}

// Whether FreeTDS said only that the connection failed: no end of stream, no timeout, no
// unreachable server, no refused login beside it. That is all it says when it ends a
// connection itself because the server's answer to PRELOGIN does not allow encryption.
bool onlyConnectionFailed(const QString& driverMessage)
{
    static const QStringList Bare{QStringLiteral("Adaptive Server connection failed"),
                                  QStringLiteral("Unable to connect to data source")};
    const QStringList records = freeTdsRecords(driverMessage);
    // The first text must be there; the second alone is not enough. Texts are compared whole and
    // with case, so any added word makes the answer false, as does a message without FreeTDS
    // records.
    if (!records.contains(Bare.first()))
        return false;
    for (const QString& text : records) {
        if (!Bare.contains(text))
            return false;
    }
    return true;
}

} // namespace

ConnectionTarget ConnectionTarget::parse(const QString& setting)
{
    // The prefix matches in either case and is cut off: "SQLite:/data/a.db" gives "/data/a.db".
    // Anything else, an empty setting included, counts as ODBC.
    if (setting.startsWith(SqlitePrefix, Qt::CaseInsensitive))
        return {Kind::Sqlite, setting.mid(SqlitePrefix.size())};
    return {Kind::Odbc, setting};
}

const QString DefaultTdsVersion = QStringLiteral("7.4");

// Looks at the Driver keyword alone. A string with only a DSN answers false whatever driver that
// DSN uses, so the FreeTDS additions and checks here pass it by.
bool namesFreeTds(const QString& odbcConnectionString)
{
    const QString driver =
        OdbcString::parse(odbcConnectionString).value(QStringLiteral("Driver")).value_or(QString());
    return driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive) ||
           driver.contains(QLatin1String("libtdsodbc"), Qt::CaseInsensitive);
}

bool namesPsqlOdbc(const QString& odbcConnectionString)
{
    const QString driver =
        OdbcString::parse(odbcConnectionString).value(QStringLiteral("Driver")).value_or(QString());
    return driver.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) ||
           driver.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
}

QString withTdsVersion(const QString& odbcConnectionString)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    // Returns the caller's text rather than odbc.toString(), so a string that needs no addition is
    // not rewritten.
    if (!namesFreeTds(odbcConnectionString) || odbc.contains(QStringLiteral("TDS_Version")))
        return odbcConnectionString;
    odbc.set(QStringLiteral("TDS_Version"), DefaultTdsVersion);
    return odbc.toString();
}

const QString RequiredEncryption = QStringLiteral("require");

QString withEncryption(const QString& odbcConnectionString)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    if (!namesFreeTds(odbcConnectionString) || odbc.contains(EncryptionKey))
        return odbcConnectionString;
    odbc.set(EncryptionKey, RequiredEncryption);
    return odbc.toString();
}

std::optional<QString> weakEncryption(const QString& odbcConnectionString)
{
    if (!namesFreeTds(odbcConnectionString))
        return std::nullopt;
    const std::optional<QString> encryption =
        OdbcString::parse(odbcConnectionString).value(EncryptionKey);
    if (!encryption)
        return std::nullopt;
    // Trimmed only for the comparison; the caller gets the value as written, for display.
    const QString level = encryption->trimmed();
    if (level.compare(QLatin1String("request"), Qt::CaseInsensitive) == 0 ||
        level.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return encryption;
    return std::nullopt;
}

QString encryptionRefusedLine(const QString& odbcConnectionString, const QString& driverMessage)
{
    // The string arrives as set, so one that names no encryption must first get "require", as it
    // does for the connection. Without this step its refused logins would get no explanation.
    const QString used = withEncryption(odbcConnectionString);
    const bool required =
        namesFreeTds(used) && OdbcString::parse(used)
                                      .value(EncryptionKey)
                                      .value_or(QString())
                                      .trimmed()
                                      .compare(RequiredEncryption, Qt::CaseInsensitive) == 0;
    if (!required || !onlyConnectionFailed(driverMessage))
        return {};
    return QStringLiteral("伺服器不接受加密的登入（不支援加密，或加密的交握沒有完成），"
                          "所以帳號與密碼都沒有送出。請見 docs/it.md 的「The ERP login on the "
                          "network」一節。");
}

QString withTransactionRollback(const QString& odbcConnectionString)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    // A Protocol already written stays, even if it asks for another way of rolling back.
    if (!namesPsqlOdbc(odbcConnectionString) || odbc.contains(QStringLiteral("Protocol")))
        return odbcConnectionString;
    odbc.set(QStringLiteral("Protocol"), QStringLiteral("7.4-1"));
    return odbc.toString();
}

std::optional<QString> clearTextTdsVersion(const QString& odbcConnectionString)
{
    if (!namesFreeTds(odbcConnectionString))
        return std::nullopt;
    const std::optional<QString> version =
        OdbcString::parse(odbcConnectionString).value(QStringLiteral("TDS_Version"));
    if (!version)
        return std::nullopt;
    bool number = false;
    const double value = version->trimmed().toDouble(&number);
    const bool auto_ = version->trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
    // "5.0" is returned, "7.0" and "7.4" are not. A text that is neither a number nor "auto" is
    // returned too, so an unknown version is reported instead of passed over.
    if ((number && value < 7.0) || auto_ || (!number && !auto_))
        return version;
    return std::nullopt;
}
