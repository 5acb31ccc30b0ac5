#include "ConnectionString.h"

#include <QStringList>

namespace {

const QLatin1String SqlitePrefix("sqlite:");

} // namespace

ConnectionTarget ConnectionTarget::parse(const QString& setting)
{
    if (setting.startsWith(SqlitePrefix, Qt::CaseInsensitive))
        return {Kind::Sqlite, setting.mid(SqlitePrefix.size())};
    return {Kind::Odbc, setting};
}

QString withPassword(const QString& odbcConnectionString, const QString& password)
{
    QString joined = odbcConnectionString;
    while (joined.endsWith(QLatin1Char(' ')))
        joined.chop(1);
    if (!joined.isEmpty() && !joined.endsWith(QLatin1Char(';')))
        joined += QLatin1Char(';');
    QString escaped = password;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return joined + QLatin1String("PWD={") + escaped + QLatin1Char('}');
}

QString qtOdbcDatabaseName(const QString& odbcConnectionString)
{
    const QString& s = odbcConnectionString;
    if (s.contains(QLatin1String(".dsn"), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        s.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return s;

    QStringList pairs = s.split(QLatin1Char(';'));
    for (int i = 0; i < pairs.size(); ++i) {
        const QString key = pairs.at(i).section(QLatin1Char('='), 0, 0).trimmed();
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) {
            const QString dsn = pairs.takeAt(i).section(QLatin1Char('='), 1);
            pairs.prepend(dsn);
            return pairs.join(QLatin1Char(';'));
        }
    }
    return s;
}
