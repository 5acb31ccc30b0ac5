/*
 * Chooses between two ways of writing PWD: ODBC quoting through OdbcString::set, or a hand-built
 * last entry that FreeTDS reads the same way. withPassword asks passwordProblem first and returns
 * the string unchanged when there is a problem, so a caller that wants to tell the user why must
 * call passwordProblem itself.
 */
#include "DriverPassword.h"

#include "ConnectionString.h"
#include "OdbcString.h"

namespace {

const QString PwdKey = QStringLiteral("PWD");

bool bareForFreeTds(const QString& password)
{
    return !password.contains(QLatin1Char(';')) && !password.startsWith(QLatin1Char('{'));
}

// Whether the string's driver may read FreeTDS 1.3's grammar: FreeTDS, or on Linux a data
// source name, whose driver the string does not say.
bool mayBeFreeTds(const QString& odbcConnectionString, const OdbcString& odbc)
{
#ifdef Q_OS_WIN
    Q_UNUSED(odbc);
    return namesFreeTds(odbcConnectionString);
#else
    return namesFreeTds(odbcConnectionString) || !odbc.contains(QStringLiteral("Driver"));
#endif
}

} // namespace

const QStringList& PasswordKeys()
{
    static const QStringList keys{QStringLiteral("PWD"), QStringLiteral("Password")};
    return keys;
}

QString passwordProblem(const QString& odbcConnectionString, const QString& password)
{
    // A password without "}" can go in braces whatever else it holds, so it needs no further test.
    if (!namesFreeTds(odbcConnectionString) || !password.contains(QLatin1Char('}')))
        return {};
    // Such a password would also fail the test below; it is tested first to give the more exact
    // reason.
    if (password.contains(QLatin1String("};")))
        return QStringLiteral("ERP 密碼含有「};」：FreeTDS 1.3 的連線字串在「};」就結束一個值，"
                              "無法原樣送出這個密碼，所以沒有連線。請在伺服器上改用不含「};」"
                              "的密碼。");
    if (!bareForFreeTds(password))
        return QStringLiteral("ERP 密碼含有「}」，又含有「;」或以「{」開頭：驅動程式管理員與 "
                              "FreeTDS 1.3 會把這樣的密碼讀成不同的值，無法原樣送出，所以沒有"
                              "連線。請在伺服器上改用不同時含有這些字元的密碼。");
    return {};
}

QString withPassword(const QString& odbcConnectionString, const QString& password)
{
    if (password.isEmpty() || !passwordProblem(odbcConnectionString, password).isEmpty())
        return odbcConnectionString;
    OdbcString odbc = OdbcString::parse(odbcConnectionString);
    // False for "a}b;c", true for "a}b" and "a;b". For a named FreeTDS driver passwordProblem has
    // already refused the false case, so it matters here for a data source name, which then gets
    // ODBC's rule.
    const bool bothRead = !password.contains(QLatin1Char('}')) || bareForFreeTds(password);
    if (!mayBeFreeTds(odbcConnectionString, odbc) || !bothRead) {
        odbc.set(PwdKey, password);
        return odbc.toString();
    }
    // An earlier PWD must go, since the new one is appended rather than set in place.
    odbc.remove(PwdKey);
    QString text = odbc.toString();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    // "a;b" becomes "PWD={a;b};" and "a}b" becomes "PWD=a}b;".
    const bool braced = !password.contains(QLatin1Char('}'));
    return text + PwdKey +
           (braced ? QLatin1String("={") + password + QLatin1String("};")
                   : QLatin1Char('=') + password + QLatin1Char(';'));
}
