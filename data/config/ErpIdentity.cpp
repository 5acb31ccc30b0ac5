/*
 * Carries a certificate authority inside an ODBC setting under a private key, then turns that key
 * into whatever makes the chosen driver check the server. withCertificateAuthority puts the key
 * in, and withVerifiedServer takes it out again and rewrites the string for FreeTDS or a Microsoft
 * driver. A string that could connect unverified is refused with a DatabaseFailure. After a failed
 * login, unprovenServerLine needs the setting that still carries the key, not the string
 * withVerifiedServer returned.
 */
#include "ErpIdentity.h"

#include "ConnectionSettings.h"
#include "ConnectionString.h"
#include "DatabaseFailure.h"
#include "ErpServer.h"
#include "FreeTdsSection.h"
#include "OdbcString.h"
#include "ShownText.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString& CertificateAuthorityKey = ConnectionSettings::ErpCertificateAuthorityKey;

const QString System = QStringLiteral("system");

// Blanks around the value and its case are ignored, so " Yes " matches "yes"; an absent value
// matches nothing.
bool isOneOf(const std::optional<QString>& value, std::initializer_list<const char*> words)
{
    if (!value)
        return false;
    for (const char* word : words) {
        if (value->trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// `why` completes a sentence that already names the key, so it starts in mid-sentence and has no
// final stop.
[[noreturn]] void refuse(const QString& why)
{
    throw DatabaseFailure(
        QStringLiteral("已設定 %1，但%2，所以沒有連線。").arg(CertificateAuthorityKey, why));
}

QString throughFreeTds(OdbcString odbc, const QString& authority)
{
#ifdef Q_OS_WIN
    Q_UNUSED(odbc);
    Q_UNUSED(authority);
    refuse(QStringLiteral("在 Windows 上本程式無法讓 FreeTDS 驗證伺服器的憑證：請改用 Windows 的 "
                          "SQL Server 驅動程式（Driver={SQL Server}）"));
#else
    // Only Server and Port are replaced below, so another key that names a server would compete
    // with the new Servername. A key that is present but blank is let through.
    for (const char* key : {"Servername", "DSN", "FileDSN", "Address", "Addr"}) {
        if (!odbc.value(QLatin1String(key)).value_or(QString()).trimmed().isEmpty())
            refuse(QStringLiteral("ERP 連線字串以 %1 指定伺服器：憑證授權只能用於以 Server= 指定"
                                  "的伺服器（或在該 freetds.conf 區段自行寫 ca file）")
                       .arg(QLatin1String(key)));
    }
    const std::optional<QString> encryption = odbc.value(QStringLiteral("Encryption"));
    // An absent Encryption passes, as the section itself requires encryption; a written value
    // other than "require" is refused.
    if (encryption && !isOneOf(encryption, {"require"}))
        refuse(QStringLiteral("ERP 連線字串寫了 Encryption=%1：登入可能不加密送出，伺服器的身分"
                              "也不會驗證。請刪去這一項，或寫 Encryption=require")
                   .arg(ShownExcerpt(encryption.value_or(QString()), 40)));
    // "system" is a word and not a path, so it skips the file test. A directory fails that test as
    // well as a missing path.
    if (authority != System && !QFileInfo(authority).isFile())
        refuse(QStringLiteral("找不到憑證授權檔 %1").arg(QDir::toNativeSeparators(authority)));
    const ServerAddress address = serverAddress(odbc);
    if (address.host.isEmpty())
        return odbc.toString(); // no server: fails as a string without one does
    // "db1\ERP" gives the host "db1" and the instance "ERP", which the section holds separately.
    const ServerInstance named = splitInstance(address.host);
    FreeTdsSection section{named.host, address.port, named.instance, authority};
    // Checked before the section is put to use, so a host, port, instance or path it cannot hold
    // stops here.
    if (const QString problem = section.problem(); !problem.isEmpty())
        refuse(problem);
    const QString name = useFreeTdsSection(section);
    // The section now holds host and port; Servername, set below, is the one key left that names
    // the server.
    odbc.remove(QStringLiteral("Server"));
    odbc.remove(QStringLiteral("Port"));
    odbc.set(QStringLiteral("Servername"), name);
    return odbc.toString();
#endif
}

// This driver checks the certificate by itself once encryption is on, so the work here is to
// refuse settings that would switch either off.
QString throughMicrosoftDriver(OdbcString odbc, const QString& authority)
{
    if (authority != System)
        refuse(QStringLiteral("SQL Server 驅動程式只用系統的憑證存放區驗證伺服器，不讀憑證授權檔："
                              "請把 CA 憑證匯入系統的「受信任的根憑證授權單位」，並把 %1 寫成 "
                              "system")
                   .arg(CertificateAuthorityKey));
    // A written value that encrypts, such as "strict", stays as it is; only a missing Encrypt is
    // filled in below.
    const std::optional<QString> encrypt = odbc.value(QStringLiteral("Encrypt"));
    if (encrypt && !isOneOf(encrypt, {"yes", "true", "mandatory", "strict"}))
        refuse(QStringLiteral("ERP 連線字串寫了 Encrypt=%1：登入不加密，伺服器的身分也不會驗證。"
                              "請刪去這一項，或寫 Encrypt=yes")
                   .arg(ShownExcerpt(*encrypt, 40)));
    if (isOneOf(odbc.value(QStringLiteral("TrustServerCertificate")), {"yes", "true"}))
        refuse(QStringLiteral("ERP 連線字串寫了 TrustServerCertificate=yes：驅動程式不會驗證伺服器"
                              "的憑證。請刪去這一項"));
    if (!encrypt)
        odbc.set(QStringLiteral("Encrypt"), QStringLiteral("yes"));
    return odbc.toString();
}

} // namespace

CertificateAuthority CertificateAuthority::parse(const QString& value)
{
    const QString text = value.trimmed();
    // Any casing is stored as the lower-case word, because the functions above compare the
    // authority with System exactly.
    if (text.compare(System, Qt::CaseInsensitive) == 0)
        return {System, {}};
    QString why;
#ifdef Q_OS_WIN
    why = QStringLiteral("Windows 的 SQL Server 驅動程式只用 Windows 的憑證存放區：請把 CA 憑證"
                         "匯入「受信任的根憑證授權單位」，並寫 system");
#else
    if (!QDir::isAbsolutePath(text))
        why = QStringLiteral("須為 system，或憑證授權檔（PEM）的絕對路徑");
    else if (!fitsFreeTdsConf(text))
        why = QStringLiteral("路徑不可含「;」、「#」、控制字元或連續的空白，且不可超過 200 個字元"
                             "（FreeTDS 的設定檔無法記下這樣的路徑）");
#endif
    if (why.isEmpty())
        return {text, {}};
    // The empty value goes with a filled problem, so a caller must look at the problem before
    // taking an empty value for "no authority".
    return {{},
            QStringLiteral("%1 的值「%2」無法使用：%3")
                .arg(CertificateAuthorityKey, ShownExcerpt(value, 80), why)};
}

QString withCertificateAuthority(const QString& setting, const QString& authority)
{
    if (authority.isEmpty() ||
        ConnectionTarget::parse(setting).kind != ConnectionTarget::Kind::Odbc)
        return setting;
    OdbcString odbc = OdbcString::parse(setting);
    odbc.set(CertificateAuthorityKey, authority);
    return odbc.toString();
}

QString certificateAuthorityOf(const QString& setting)
{
    if (ConnectionTarget::parse(setting).kind != ConnectionTarget::Kind::Odbc)
        return {};
    return OdbcString::parse(setting).value(CertificateAuthorityKey).value_or(QString()).trimmed();
}

bool namesSqlServerDriver(const QString& odbcConnectionString)
{
    // A name such as "ODBC Driver 18 for SQL Server" matches by the words it contains, whatever
    // its case.
    return namesFreeTds(odbcConnectionString) ||
           OdbcString::parse(odbcConnectionString)
               .value(QStringLiteral("Driver"))
               .value_or(QString())
               .contains(QLatin1String("SQL Server"), Qt::CaseInsensitive);
}

QString withVerifiedServer(const QString& odbcConnectionString)
{
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    // Without the key the string is returned exactly as written, not parsed and put together
    // again.
    if (!odbc.contains(CertificateAuthorityKey))
        return odbcConnectionString;
    const QString authority = certificateAuthorityOf(odbcConnectionString);
    // Removed before the branches below, so no path that returns a string hands the key to a
    // driver.
    odbc.remove(CertificateAuthorityKey);
    // A key with a blank value asks for no verification; the string merely loses the key.
    if (authority.isEmpty())
        return odbc.toString();
    // FreeTDS must be tested first, since namesSqlServerDriver is true for it too.
    if (namesFreeTds(odbcConnectionString))
        return throughFreeTds(odbc, authority);
    if (namesSqlServerDriver(odbcConnectionString))
        return throughMicrosoftDriver(odbc, authority);
    // For another driver nothing here can ensure the check, so the connection is refused rather
    // than made unverified.
    refuse(QStringLiteral("ERP 連線字串沒有指名 FreeTDS 或 SQL Server 驅動程式（Driver=），"
                          "無法確定伺服器的憑證會被驗證"));
}

QString unprovenServerLine(const QString& setting, const QString& driverMessage)
{
    const QString authority = certificateAuthorityOf(setting);
    if (authority.isEmpty() || !namesSqlServerDriver(setting))
        return {};
    // FreeTDS messages are judged by encryptionRefusedLine; for Microsoft's drivers the words SSL,
    // certificate or TLS in the message decide. A failure without them, such as a wrong password,
    // gives no line.
    const bool unproven =
        namesFreeTds(setting)
            ? !encryptionRefusedLine(setting, driverMessage).isEmpty()
            : driverMessage.contains(QLatin1String("SSL"), Qt::CaseInsensitive) ||
                  driverMessage.contains(QLatin1String("certificate"), Qt::CaseInsensitive) ||
                  driverMessage.contains(QLatin1String("TLS"));
    if (!unproven)
        return {};
    return QStringLiteral("ERP 伺服器無法證明自己的身分：它出示的憑證沒有通過 %1（%2）的驗證"
                          "（不是這個憑證授權簽發、名稱與伺服器位址不符，或已過期），或它不接受"
                          "加密的連線。帳號與密碼都沒有送出。")
        .arg(CertificateAuthorityKey, QDir::toNativeSeparators(authority));
}
