#include "TextTypes.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <sqlite3.h>

namespace {

using namespace TdsTypeCode;

constexpr int MONEYN = 0x6e;
constexpr std::uint32_t TextMaxLength = 0x7fffffff;
constexpr std::uint32_t NTextMaxLength = 0x7ffffffe;

// A trail byte's place among the 157 of a Big5 row (0x40-0x7E, then 0xA1-0xFE); -1 if none.
int trailIndex(unsigned char trail)
{
    if (trail >= 0x40 && trail <= 0x7e)
        return trail - 0x40;
    if (trail >= 0xa1 && trail <= 0xfe)
        return trail - 0xa1 + 63;
    return -1;
}

// The private-use character of a user-defined Big5 pair, as Windows maps it; 0 if the pair
// is not user-defined.
char16_t userDefined(unsigned char lead, unsigned char trail)
{
    const int t = trailIndex(trail);
    if (t < 0)
        return 0;
    if (lead >= 0xfa && lead <= 0xfe)
        return char16_t(0xe000 + (lead - 0xfa) * 157 + t);
    if (lead >= 0x8e && lead <= 0xa0)
        return char16_t(0xe311 + (lead - 0x8e) * 157 + t);
    if (lead >= 0x81 && lead <= 0x8d)
        return char16_t(0xeeb8 + (lead - 0x81) * 157 + t);
    if (lead == 0xc6 && trail >= 0xa1)
        return char16_t(0xf6b1 + trail - 0xa1);
    if (lead == 0xc7 || lead == 0xc8)
        return char16_t(0xf6b1 + 94 + (lead - 0xc7) * 157 + t);
    return 0;
}

// The subtype that marks a value cast to nvarchar(max).
constexpr unsigned int MaxSubtype = 'M';

void nvarcharCast(sqlite3_context* context, int, sqlite3_value** arguments)
{
    sqlite3_value* value = arguments[0];
    const bool max = sqlite3_value_int(arguments[1]) < 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_BLOB: { // varchar bytes as stored
        const QByteArray bytes(static_cast<const char*>(sqlite3_value_blob(value)),
                               sqlite3_value_bytes(value));
        const QByteArray utf8 = fromCp950WithUserDefined(bytes).toUtf8();
        sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case SQLITE_NULL:
        sqlite3_result_null(context);
        break;
    default:
        sqlite3_result_text(context, reinterpret_cast<const char*>(sqlite3_value_text(value)),
                            sqlite3_value_bytes(value), SQLITE_TRANSIENT);
    }
    if (max)
        sqlite3_result_subtype(context, MaxSubtype);
}

QString lastName(const QString& reference)
{
    static const QRegularExpression part(
        QStringLiteral("^(?:(?:\\[[^\\]]+\\]|\"[^\"]+\"|\\w+)\\s*\\.\\s*)*"
                       "(?:\\[([^\\]]+)\\]|\"([^\"]+)\"|(\\w+))(?:\\s+(?:ASC|DESC))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = part.match(reference.trimmed());
    if (!match.hasMatch())
        return {};
    for (int i = 1; i <= 3; ++i) {
        if (match.capturedLength(i) > 0)
            return match.captured(i).toLower();
    }
    return {};
}

QSet<QString> longTextColumns(sqlite3* db)
{
    QSet<QString> names;
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT p.name, p.type FROM sqlite_schema AS t, pragma_table_info(t.name) "
                      "AS p WHERE t.type = 'table'";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return names;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString type =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)))
                .trimmed()
                .toLower();
        if (type == QLatin1String("text") || type == QLatin1String("ntext"))
            names << QString::fromUtf8(
                         reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
                         .toLower();
    }
    sqlite3_finalize(statement);
    return names;
}

} // namespace

bool longOrMoneyType(const QString& name, ColumnType& type)
{
    if (name == QLatin1String("text"))
        type = {ColumnType::Text, -1};
    else if (name == QLatin1String("ntext"))
        type = {ColumnType::NText, -1};
    else if (name == QLatin1String("money"))
        type = {ColumnType::Money, 8};
    else
        return false;
    return true;
}

void writeLongOrMoneyTypeInfo(Writer& out, const ColumnType& type)
{
    if (type.kind == ColumnType::Money) {
        out.u8(MONEYN).u8(8);
        return;
    }
    out.u8(type.kind == ColumnType::Text ? TEXT : NTEXT);
    out.u32(type.kind == ColumnType::Text ? TextMaxLength : NTextMaxLength);
    out.bytes(serverCollation());
    // The table's name, in one part: the ERP's, whatever the table (the drivers skip it).
    out.u8(1).usVarchar(QStringLiteral("MOCTA"));
}

void writeLongOrMoneyValue(Writer& out, const ColumnType& type, const Value& value)
{
    if (type.kind == ColumnType::Money) {
        if (value.kind == Value::Null) {
            out.u8(0);
            return;
        }
        const double number = numberOf(value);
        const auto units = std::int64_t(std::llround(number * 10000));
        out.u8(8).u32(std::uint32_t(std::uint64_t(units) >> 32)).u32(std::uint32_t(units));
        return;
    }
    if (value.kind == Value::Null) {
        out.u8(0); // no text pointer
        return;
    }
    QByteArray bytes;
    if (value.kind == Value::Blob)
        bytes = value.blob;
    else {
        const QString text = valueText(value);
        bytes = type.kind == ColumnType::Text ? toCp950(text) : toUtf16(text);
    }
    out.u8(16).bytes(QByteArray(16, '\x01')); // text pointer
    out.bytes(QByteArray(8, '\0'));           // timestamp
    out.u32(std::uint32_t(bytes.size())).bytes(bytes);
}

QString fromCp950WithUserDefined(const QByteArray& bytes)
{
    QString text;
    QByteArray run; // bytes the system's CP950 converts
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        if (lead >= 0x81 && i + 1 < bytes.size()) {
            const auto trail = static_cast<unsigned char>(bytes.at(i + 1));
            if (const char16_t mapped = userDefined(lead, trail)) {
                text += fromCp950(run) + QChar(mapped);
                run.clear();
                ++i;
                continue;
            }
            run.append(bytes.at(i)).append(bytes.at(i + 1));
            ++i;
            continue;
        }
        run.append(bytes.at(i));
    }
    return text + fromCp950(run);
}

QString withNvarcharCasts(const QString& sql)
{
    static const QRegularExpression cast(
        QStringLiteral("\\bCAST\\s*\\(\\s*([^()]+?)\\s+AS\\s+nvarchar\\s*\\(\\s*(\\d+|max)\\s*\\)"
                       "\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype at = 0;
    for (auto match = cast.globalMatch(sql); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const bool max = m.captured(2).compare(QLatin1String("max"), Qt::CaseInsensitive) == 0;
        result += sql.mid(at, m.capturedStart() - at) +
                  QStringLiteral("labelimport_nvarchar(%1, %2)")
                      .arg(m.captured(1), max ? QStringLiteral("-1") : m.captured(2));
        at = m.capturedEnd();
    }
    return result + sql.mid(at);
}

bool castToNvarcharMax(sqlite3_stmt* statement, int column)
{
    return sqlite3_value_subtype(sqlite3_column_value(statement, column)) == MaxSubtype;
}

void registerNvarcharCast(sqlite3* db)
{
    sqlite3_create_function(db, "labelimport_nvarchar", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                            nullptr, nvarcharCast, nullptr, nullptr);
}

QString sortRefusal(sqlite3* db, const QString& sql)
{
    static const QRegularExpression orderBy(QStringLiteral("\\bORDER\\s+BY\\s+(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = orderBy.match(sql);
    if (!match.hasMatch())
        return {};
    const QSet<QString> longText = longTextColumns(db);
    for (const QString& item : match.captured(1).split(QLatin1Char(','))) {
        const QString name = lastName(QString(item).remove(QLatin1Char(';')));
        if (!name.isEmpty() && longText.contains(name))
            return QStringLiteral("The text, ntext, and image data types cannot be compared or "
                                  "sorted, except when using IS NULL or LIKE operator.");
    }
    return {};
}
