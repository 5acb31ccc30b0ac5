#include "OdbcValues.h"

#include "OdbcHandles.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

static_assert(sizeof(SQLLEN) == sizeof(std::int64_t), "SQLLEN is 64 bits");

namespace {

constexpr std::size_t FirstChunk = 256; // UTF-16 units, the terminator included

bool truncated(SQLHSTMT statement)
{
    for (const QString& state : odbcDiagnostics(statement, nullptr).states)
        if (state == QLatin1String("01004"))
            return true;
    return false;
}

QVariant wideText(SQLHSTMT statement, SQLHDBC connection, SQLUSMALLINT column)
{
    std::u16string text;
    std::vector<char16_t> buffer(FirstChunk);
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(statement, column, SQL_C_WCHAR, buffer.data(),
                                       SQLLEN(buffer.size() * sizeof(char16_t)), &indicator);
        if (r == SQL_NO_DATA && !first)
            break;
        if (!SQL_SUCCEEDED(r))
            throw odbcFailure(statement, connection,
                              QStringLiteral("SQLGetData failed on column %1").arg(column));
        if (indicator == SQL_NULL_DATA)
            return QVariant(QMetaType::fromType<QString>());
        const std::size_t room = buffer.size() - 1;
        std::size_t got = room;
        if (indicator == SQL_NO_TOTAL)
            got = std::char_traits<char16_t>::length(buffer.data()) < room
                      ? std::char_traits<char16_t>::length(buffer.data())
                      : room;
        else if (indicator >= 0)
            got = std::min(room, std::size_t(indicator) / sizeof(char16_t));
        text.append(buffer.data(), got);
        const bool more = r == SQL_SUCCESS_WITH_INFO && truncated(statement);
        if (!more)
            break;
        if (got == 0)
            throw odbcFailure(
                statement, connection,
                QStringLiteral("SQLGetData returned no part of column %1").arg(column));
        const std::size_t left = indicator == SQL_NO_TOTAL || indicator < 0
                                     ? buffer.size() * 2
                                     : std::size_t(indicator) / sizeof(char16_t) - got + 1;
        buffer.assign(std::max(left + 1, FirstChunk), u'\0');
    }
    return QString::fromStdU16String(text);
}

template <class T>
QVariant fixed(SQLHSTMT statement, SQLHDBC connection, SQLUSMALLINT column, SQLSMALLINT cType)
{
    T value{};
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(statement, column, cType, &value, sizeof value, &indicator);
    if (!SQL_SUCCEEDED(r))
        throw odbcFailure(statement, connection,
                          QStringLiteral("SQLGetData failed on column %1").arg(column));
    if (indicator == SQL_NULL_DATA)
        return QVariant(QMetaType::fromType<T>());
    return QVariant::fromValue(value);
}

} // namespace

void odbcBind(void* statement, void* connection, const QList<QVariant>& values,
              OdbcParameters& buffers)
{
    using Kind = OdbcParameters::Kind;
    const auto n = std::size_t(values.size());
    if (buffers.kinds.size() != n) {
        SQLFreeStmt(statement, SQL_RESET_PARAMS);
        buffers.kinds.assign(n, Kind::Unbound);
        buffers.texts.assign(n, {});
        buffers.integers.assign(n, 0);
        buffers.doubles.assign(n, 0);
        buffers.indicators.assign(n, 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const QVariant& value = values.at(qsizetype(i));
        auto* indicator = reinterpret_cast<SQLLEN*>(&buffers.indicators[i]);
        const auto position = SQLUSMALLINT(i + 1);
        Kind& bound = buffers.kinds[i];
        SQLRETURN r = SQL_SUCCESS;
        const bool null = value.isNull();
        switch (null ? QMetaType::UnknownType : value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            buffers.integers[i] = value.toLongLong();
            *indicator = 0;
            if (bound != Kind::Integer)
                r = SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                     SQL_BIGINT, 0, 0, &buffers.integers[i], 0, indicator);
            bound = Kind::Integer;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            buffers.doubles[i] = value.toDouble();
            *indicator = 0;
            if (bound != Kind::Double)
                r = SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE,
                                     0, 0, &buffers.doubles[i], 0, indicator);
            bound = Kind::Double;
            break;
        default: {
            const QString text = null ? QString() : value.toString();
            const auto* units = reinterpret_cast<const char16_t*>(text.constData());
            std::vector<char16_t>& buffer = buffers.texts[i];
            const auto size = std::size_t(text.size());
            const bool rebind = bound != Kind::Text || size + 1 > buffer.size();
            if (rebind)
                buffer.assign(std::max<std::size_t>(size, 4000) + 1, u'\0');
            std::copy(units, units + size, buffer.begin());
            *indicator = null ? SQL_NULL_DATA : SQLLEN(size * sizeof(char16_t));
            if (rebind)
                r = SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                     SQL_WVARCHAR, buffer.size() - 1, 0, buffer.data(),
                                     SQLLEN(buffer.size() * sizeof(char16_t)), indicator);
            bound = Kind::Text;
        }
        }
        if (!SQL_SUCCEEDED(r)) {
            bound = Kind::Unbound;
            throw odbcFailure(statement, connection, QStringLiteral("SQLBindParameter failed"));
        }
    }
}

std::vector<OdbcColumn> odbcColumns(void* statement, void* connection)
{
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &count)))
        throw odbcFailure(statement, connection, QStringLiteral("SQLNumResultCols failed"));
    std::vector<OdbcColumn> columns(std::size_t(std::max<SQLSMALLINT>(count, 0)));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        // The name and the type (SQL_DESC_TYPE, which tells numbers from text as well as the
        // concise type does), and nothing more: asked for a column's concise type or whether
        // it may be null, psqlODBC queries the catalog about the column's table.
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0;
        SQLLEN type = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(statement, SQLUSMALLINT(i + 1), name, 256, &length,
                                           nullptr, nullptr, nullptr, nullptr)) ||
            !SQL_SUCCEEDED(SQLColAttributeW(statement, SQLUSMALLINT(i + 1), SQL_DESC_TYPE, nullptr,
                                            0, nullptr, &type)))
            throw odbcFailure(statement, connection, QStringLiteral("SQLDescribeCol failed"));
        columns[std::size_t(i)] = {QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                                      qBound(0, int(length), 255)),
                                   short(type)};
    }
    return columns;
}

QVariant odbcValue(void* statement, void* connection, unsigned short column, short type)
{
    switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return fixed<qlonglong>(statement, connection, column, SQL_C_SBIGINT);
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return fixed<double>(statement, connection, column, SQL_C_DOUBLE);
    default: // text, and exact decimals as their text
        return wideText(statement, connection, column);
    }
}
