#include "Database.h"
#include "TextTypes.h"

// The SQL Server spellings that SQLite needs translated.

#include <QRegularExpression>

namespace {

constexpr auto Insensitive = QRegularExpression::CaseInsensitiveOption;

} // namespace

QString Database::translated(const QString& sql) const
{
    static const QRegularExpression fixedText(
        QStringLiteral("\\b(n?char|character)\\s*\\(\\s*(\\d+)\\s*\\)(\\s+COLLATE\\s+(\\w+))?"),
        Insensitive);
    static const QRegularExpression otherCollation(
        QStringLiteral("\\b(n?varchar\\s*\\(\\s*\\w+\\s*\\))\\s+COLLATE\\s+\\w+"), Insensitive);
    QString result = sql;
    QString rewritten;
    qsizetype at = 0;
    for (auto match = fixedText.globalMatch(sql); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString collation = m.captured(4);
        const bool ignoringCase =
            collation.contains(QLatin1String("_CI"), Qt::CaseInsensitive) ||
            collation.compare(QLatin1String("RTRIM_NOCASE"), Qt::CaseInsensitive) == 0;
        rewritten +=
            sql.mid(at, m.capturedStart() - at) +
            QStringLiteral("%1(%2) COLLATE %3")
                .arg(m.captured(1), m.captured(2),
                     ignoringCase ? QStringLiteral("RTRIM_NOCASE") : QStringLiteral("RTRIM"));
        at = m.capturedEnd();
    }
    result = withNvarcharCasts(rewritten + sql.mid(at));
    result.replace(otherCollation, QStringLiteral("\\1"));
    result.replace(QRegularExpression(QStringLiteral("@@VERSION\\b"), Insensitive),
                   QStringLiteral("'Microsoft SQL Server 2019 (labelimport-tds-server)'"));
    result.replace(QRegularExpression(QStringLiteral("@@TRANCOUNT\\b"), Insensitive),
                   inTransaction() ? QStringLiteral("1") : QStringLiteral("0"));
    result.replace(QRegularExpression(QStringLiteral("@@SPID\\b"), Insensitive),
                   QString::number(50 + m_connection));
    return result;
}

QStringList declaredNames(const QString& declaration)
{
    QStringList names;
    int depth = 0;
    QString current;
    // The added comma flushes the last entry. Counting parentheses keeps the comma of
    // decimal(10,2) from splitting one: "@P1 decimal(10,2),@P2 int" gives @p1 and @p2.
    for (const QChar c : declaration + QLatin1Char(',')) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            const QString name =
                current.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
            if (!name.isEmpty())
                names << name.toLower();
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}
