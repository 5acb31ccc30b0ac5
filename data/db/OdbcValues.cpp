#include "OdbcValues.h"

#include "OdbcHandles.h"
#include "TextCheck.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

static_assert(sizeof(SQLLEN) == sizeof(std::int64_t), "SQLLEN is 64 bits");

namespace {

constexpr std::size_t FirstChunk = 256; // UTF-16 units, the terminator included
// What a chunk's buffer holds before the driver writes into it: the units past the
// driver's terminator keep it, which measures a chunk whose length the driver did not give.
constexpr char16_t Untouched = u'\xffff';

// SQL_SUCCESS_WITH_INFO can carry other warnings too; SQLSTATE 01004 is the one that says data was
// cut.
bool truncated(SQLHSTMT statement)
{
    for (const QString& state : odbcDiagnostics(statement, nullptr).states)
        if (state == QLatin1String("01004"))
            return true;
    return false;
}

// Reads the value of `column` in chunks, as the C type `type`, into `buffer` (its size counted
// in Units): after each chunk, `take(indicator, more)` keeps what the chunk holds and, where
// more of the value follows (the chunk was cut, 01004), makes `buffer` ready for the next.
// False when the value is NULL. Throws the driver's words when a call fails.
template <typename Unit, typename Take>
bool readChunks(SQLHSTMT statement, SQLHDBC connection, SQLUSMALLINT column, SQLSMALLINT type,
                std::vector<Unit>& buffer, Take take)
{
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(statement, column, type, buffer.data(),
                                       SQLLEN(buffer.size() * sizeof(Unit)), &indicator);
        if (r == SQL_NO_DATA && !first)
            return true;
        if (!SQL_SUCCEEDED(r))
            throw odbcFailure(statement, connection,
                              QStringLiteral("SQLGetData failed on column %1").arg(column));
        if (indicator == SQL_NULL_DATA)
            return false;
        const bool more = r == SQL_SUCCESS_WITH_INFO && truncated(statement);
        take(indicator, more);
        if (!more)
            return true;
    }
}

[[noreturn]] void unmeasured(SQLUSMALLINT column)
{
    throw LinkFailure(
        QStringLiteral("第 %1 欄：驅動程式沒有告知文字的長度，無法完整讀出").arg(column), false,
        false);
}

// The units of a chunk that the driver wrote without saying how many (SQL_NO_TOTAL): up to
// its terminator, the last NUL before the untouched units. A full buffer (truncation, 01004)
// is kept whole when the driver filled it to the end. Where the driver may have written
// NULs past its text as well, and the text holds a NUL, its length cannot be known.
std::size_t chunkLength(const std::vector<char16_t>& buffer, bool full, SQLUSMALLINT column)
{
    const std::size_t room = buffer.size() - 1;
    std::size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == Untouched)
        --end;
    if (end == 0 || buffer[end - 1] != u'\0') {
        if (full)
            return room;
        unmeasured(column);
    }
    const std::size_t length = end - 1;
    if (!full && length == room &&
        std::find(buffer.begin(), buffer.begin() + std::ptrdiff_t(length), u'\0') !=
            buffer.begin() + std::ptrdiff_t(length))
        unmeasured(column);
    return length;
}

QVariant wideText(SQLHSTMT statement, SQLHDBC connection, SQLUSMALLINT column)
{
    std::u16string text;
    std::vector<char16_t> buffer(FirstChunk, Untouched);
    const auto take = [&](SQLLEN indicator, bool more) {
        const std::size_t room = buffer.size() - 1;
        std::size_t got = room;
        if (indicator == SQL_NO_TOTAL)
            got = chunkLength(buffer, more, column);
        else if (indicator >= 0)
            got = std::min(room, std::size_t(indicator) / sizeof(char16_t));
        text.append(buffer.data(), got);
        if (!more)
            return;
        if (got == 0)
            throw odbcFailure(
                statement, connection,
                QStringLiteral("SQLGetData returned no part of column %1").arg(column));
        const std::size_t left = indicator == SQL_NO_TOTAL || indicator < 0
                                     ? buffer.size() * 2
                                     : std::size_t(indicator) / sizeof(char16_t) - got + 1;
        buffer.assign(std::max(left + 1, FirstChunk), Untouched);
    };
    if (!readChunks(statement, connection, column, SQL_C_WCHAR, buffer, take))
        return QVariant(QMetaType::fromType<QString>());
    return QString::fromStdU16String(text);
}

// Text as the bytes that the driver holds (SQL_C_BINARY), decoded as strict UTF-8.
QVariant utf8Text(SQLHSTMT statement, SQLHDBC connection, SQLUSMALLINT column, const QString& name)
{
    QByteArray bytes;
    std::vector<char> buffer(FirstChunk * 4);
    const auto take = [&](SQLLEN indicator, bool more) {
        if (indicator < 0 && !more)
            unmeasured(column);
        const std::size_t got =
            more ? buffer.size() : std::min(buffer.size(), std::size_t(indicator));
        bytes.append(buffer.data(), qsizetype(got));
        if (more && indicator > SQLLEN(got))
            buffer.resize(std::size_t(indicator) - got);
    };
    if (!readChunks(statement, connection, column, SQL_C_BINARY, buffer, take))
        return QVariant(QMetaType::fromType<QString>());
    return strictUtf8(bytes.constData(), bytes.size(), name);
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
            checkUtf16(text);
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
        // The name alone: asked for a column's type or whether it may be null, psqlODBC
        // queries the catalog about the column's table.
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(statement, SQLUSMALLINT(i + 1), name, 256, &length,
                                           nullptr, nullptr, nullptr, nullptr)))
            throw odbcFailure(statement, connection, QStringLiteral("SQLDescribeCol failed"));
        columns[std::size_t(i)] = {QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                                      qBound(0, int(length), 255))};
    }
    return columns;
}

QVariant odbcValue(void* statement, void* connection, unsigned short column, const QString& name,
                   OdbcText text)
{
    return text == OdbcText::Utf8Bytes ? utf8Text(statement, connection, column, name)
                                       : wideText(statement, connection, column);
}
