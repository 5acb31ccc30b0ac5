/*
 * Turns a statement text with braces and named parameters into SQL with question marks, and lays
 * the values out to match. linkText makes one pass over the text and collects a name for each
 * question mark; positionalValues follows that list, and distinct tells whether it may take the
 * short way.
 */
#include "StatementText.h"

namespace {

bool startsName(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool inName(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QString linkText(const QString& text, const std::function<QString(const QString&)>& quote,
                 QStringList& names)
{
    QString sql;
    sql.reserve(text.size() + 32);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        // A doubled quote needs no case of its own: 'it''s' is copied as two neighbouring
        // literals, 'it' and 's'. An unclosed quote copies the rest of the text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            sql += QStringView(text).mid(i, stop - i);
            i = stop;
        } else if (c == QLatin1Char('{')) {
            const qsizetype end = text.indexOf(QLatin1Char('}'), i + 1);
            if (end < 0) {
                sql += QStringView(text).mid(i);
                break;
            }
            sql += quote(text.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && text.at(i + 1) == QLatin1Char(':')) {
            sql += QLatin1String("::");
            // Both colons are passed at once; otherwise the second one in a::text would start a
            // parameter named :text.
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && startsName(text.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < n && inName(text.at(end)))
                ++end;
            // The name keeps its colon, so parameters must be given as ":lot", not "lot".
            names << text.mid(i, end - i);
            sql += QLatin1Char('?');
            i = end;
        } else {
            sql += c;
            ++i;
        }
    }
    return sql;
}

QList<QVariant> positionalValues(const QStringList& names, const Parameters& parameters,
                                 bool distinctNames)
{
    QList<QVariant> values;
    values.reserve(names.size());
    // While every parameter so far stood at its name's position, no earlier one can have this
    // name: the earlier ones have the earlier names, all different from it.
    bool inOrder = distinctNames;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        // Once false it stays false: for names :a, :b, :c and parameters :a, :c, :b the first
        // value is taken directly and the other two are searched for.
        inOrder = inOrder && i < parameters.size() && parameters.at(i).first == name;
        if (inOrder) {
            values << parameters.at(i).second;
            continue;
        }
        QVariant value;
        for (const auto& [given, v] : parameters) {
            if (given == name) {
                value = v;
                break;
            }
        }
        values << value;
    }
    return values;
}

bool distinct(const QStringList& names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (names.at(j) == names.at(i))
                return false;
        }
    }
    return true;
}
