#include "Database.h"

#include "TextTypes.h"

#include <QRegularExpression>
#include <sqlite3.h>
#include <thread>

namespace {

constexpr auto Insensitive = QRegularExpression::CaseInsensitiveOption;

QString trimmedText(const unsigned char* text, int bytes)
{
    QString value = QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
    // Only blanks are cut, not tabs or line breaks, so "PVC " and "pvc" are equal to
    // compareIgnoringCase().
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value;
}

// Compares without trailing blanks and without regard to case.
int compareIgnoringCase(void*, int leftBytes, const void* left, int rightBytes, const void* right)
{
    return trimmedText(static_cast<const unsigned char*>(left), leftBytes)
        .compare(trimmedText(static_cast<const unsigned char*>(right), rightBytes),
                 Qt::CaseInsensitive);
}

// LEN(text): the characters of the text without its trailing blanks.
void lengthFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // The length of NULL is NULL, not 0.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count, because fetching may convert the value and the
    // count must be that of the converted form.
    const unsigned char* text = sqlite3_value_text(arguments[0]);
    sqlite3_result_int(context, int(trimmedText(text, sqlite3_value_bytes(arguments[0])).size()));
}

Value columnValue(sqlite3_stmt* statement, int column)
{
    Value value;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value.kind = Value::Integer;
        value.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        value.kind = Value::Real;
        value.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT:
        value.kind = Value::Text;
        value.text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                              sqlite3_column_bytes(statement, column));
        break;
    case SQLITE_BLOB:
        value.kind = Value::Blob;
        value.blob = QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                sqlite3_column_bytes(statement, column));
        break;
    // NULL ends here and leaves the value as constructed.
    default:
        break;
    }
    return value;
}

void bind(sqlite3_stmt* statement, int index, const Value& value)
{
    switch (value.kind) {
    case Value::Null:
        sqlite3_bind_null(statement, index);
        break;
    case Value::Integer:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case Value::Real:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case Value::Text: {
        const QByteArray utf8 = value.text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone at the end of this block,
        // before the statement is stepped.
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Blob:
        sqlite3_bind_blob(statement, index, value.blob.constData(), int(value.blob.size()),
                          SQLITE_TRANSIENT);
        break;
    }
}

QList<Token::Column> columnsOf(sqlite3_stmt* statement, const QList<Value>& first)
{
    QList<Token::Column> columns;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char* declared = sqlite3_column_decltype(statement, i);
        ColumnType type = columnType(QString::fromUtf8(declared ? declared : ""),
                                     i < first.size() ? first[i] : Value{});
        if (!declared && i < first.size() && castToNvarcharMax(statement, i))
            type = {ColumnType::NVarChar, -1};
        columns << Token::Column{QString::fromUtf8(sqlite3_column_name(statement, i)), type};
    }
    return columns;
}

int commandOf(const QString& sql)
{
    static const QRegularExpression verb(QStringLiteral("^\\s*(\\w+)"));
    const QString word = verb.match(sql).captured(1).toUpper();
    if (word == QLatin1String("SELECT") || word == QLatin1String("WITH"))
        return 0xc1;
    if (word == QLatin1String("INSERT"))
        return 0xc3;
    if (word == QLatin1String("UPDATE"))
        return 0xc5;
    if (word == QLatin1String("DELETE"))
        return 0xc4;
    // Zero marks every other statement, which run() reports without a row count.
    return 0;
}

} // namespace

Database::Database(const QString& path, int connection, std::function<bool()> cancelled)
    : m_connection(connection), m_cancelled(std::move(cancelled))
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    sqlite3_create_collation(m_db, "RTRIM_NOCASE", SQLITE_UTF8, nullptr, compareIgnoringCase);
    registerNvarcharCast(m_db);
    sqlite3_create_function(m_db, "LEN", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            lengthFunction, nullptr, nullptr);
    sqlite3_busy_handler(
        m_db,
        [](void* self, int) -> int {
            auto* database = static_cast<Database*>(self);
            if (database->m_cancelled()) {
                database->m_interrupted = true;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return 1;
        },
        this);
    sqlite3_progress_handler(
        m_db, 10000,
        [](void* self) -> int {
            auto* database = static_cast<Database*>(self);
            database->m_interrupted = database->m_interrupted || database->m_cancelled();
            return database->m_interrupted ? 1 : 0;
        },
        this);
}

Database::~Database()
{
    // SQLite rolls back a transaction that is still open when the connection closes.
    sqlite3_close_v2(m_db);
}

Database::Outcome Database::run(Writer& out, const QString& sql, const Parameters& parameters,
                                Token::Kind kind)
{
    static const QRegularExpression set(QStringLiteral("^\\s*SET\\s[^;\\n]*;?"), Insensitive);
    static const QRegularExpression ifEnd(
        QStringLiteral("^\\s*IF\\s+@@TRANCOUNT\\s*>\\s*0\\s+(COMMIT|ROLLBACK)(\\s+TRAN(SACTION)?)?"
                       "\\b\\s*;?"),
        Insensitive);
    static const QRegularExpression beginning(
        QStringLiteral("^\\s*BEGIN\\s+TRAN(SACTION)?\\b\\s*;?"), Insensitive);
    static const QRegularExpression end(
        QStringLiteral("^\\s*(COMMIT|ROLLBACK)(\\s+TRAN(SACTION)?)?\\b\\s*;?"), Insensitive);
    static const QRegularExpression empty(QStringLiteral("^[\\s;]*$"));
    QString rest = sql;
    bool answered = false;
    while (!empty.match(rest).hasMatch() || !answered) {
        answered = true;
        QRegularExpressionMatch match;
        int command = -1;
        if ((match = set.match(rest)).hasMatch()) {
            command = 0;
        } else if ((match = ifEnd.match(rest)).hasMatch() || (match = end.match(rest)).hasMatch()) {
            if (inTransaction()) {
                const bool committing = match.captured(1).toUpper() == QLatin1String("COMMIT");
                committing ? commit() : rollback();
                Token::transactionChange(out, committing ? 9 : 10, std::uint64_t(m_connection));
            }
            command = 0;
        } else if ((match = beginning.match(rest)).hasMatch()) {
            if (!inTransaction()) {
                begin();
                Token::transactionChange(out, 8, std::uint64_t(m_connection));
            }
            command = 0;
        }
        if (command >= 0) {
            rest = rest.mid(match.capturedEnd());
            const bool last = empty.match(rest).hasMatch();
            Token::done(out, kind, last && kind == Token::Done ? 0 : Token::More, 0);
            continue;
        }
        if (const QString refused = sortRefusal(m_db, rest); !refused.isEmpty())
            return refuse(out, kind, 306, refused);
        const QString statement = translated(rest);
        const QByteArray utf8 = statement.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &prepared, &tail) !=
            SQLITE_OK)
            return fail(out, kind);
        rest = QString::fromUtf8(tail);
        if (!prepared) {
            Token::done(out, kind, kind == Token::Done ? 0 : Token::More, 0);
            continue;
        }
        for (int i = 1; i <= sqlite3_bind_parameter_count(prepared); ++i) {
            const char* name = sqlite3_bind_parameter_name(prepared, i);
            const auto value = parameters.find(QString::fromUtf8(name ? name : "").toLower());
            if (value != parameters.end())
                bind(prepared, i, *value);
        }
        const bool last = empty.match(rest).hasMatch();
        const QString text = QString::fromUtf8(sqlite3_sql(prepared));
        int rows = 0;
        int code;
        QList<Token::Column> columns;
        while ((code = sqlite3_step(prepared)) == SQLITE_ROW) {
            QList<Value> values;
            for (int i = 0; i < sqlite3_column_count(prepared); ++i)
                values << columnValue(prepared, i);
            if (rows++ == 0) {
                columns = columnsOf(prepared, values);
                Token::columnMetadata(out, columns);
            }
            Token::row(out, columns, values);
        }
        if (code != SQLITE_DONE) {
            sqlite3_finalize(prepared);
            if (m_interrupted || code == SQLITE_INTERRUPT) {
                m_interrupted = false;
                return Cancelled;
            }
            return fail(out, kind);
        }
        if (rows == 0 && sqlite3_column_count(prepared) > 0)
            Token::columnMetadata(out, columnsOf(prepared, {}));
        const int command2 = commandOf(text);
        const bool counted = command2 != 0;
        const int count = command2 == 0xc1 ? rows : counted ? sqlite3_changes(m_db) : 0;
        sqlite3_finalize(prepared);
        int status = counted ? Token::Count : 0;
        if (!(last && kind == Token::Done))
            status |= Token::More;
        if (inTransaction())
            status |= Token::InTransaction;
        Token::done(out, kind, status, command2, std::uint64_t(count));
    }
    return Done;
}

Database::Outcome Database::describe(Writer& out, const QString& sql)
{
    if (const QString refused = sortRefusal(m_db, sql); !refused.isEmpty())
        return refuse(out, Token::DoneInProc, 306, refused);
    const QByteArray utf8 = translated(sql).toUtf8();
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &prepared, nullptr) !=
        SQLITE_OK)
        return fail(out, Token::DoneInProc);
    if (prepared && sqlite3_column_count(prepared) > 0)
        Token::columnMetadata(out, columnsOf(prepared, {}));
    sqlite3_finalize(prepared);
    return Done;
}

Database::Outcome Database::fail(Writer& out, Token::Kind kind)
{
    if (m_interrupted) {
        m_interrupted = false;
        return Cancelled;
    }
    const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
    const int number = text.startsWith(QLatin1String("no such table")) ? 208 : 50000;
    return refuse(out, kind, number, text);
}

Database::Outcome Database::refuse(Writer& out, Token::Kind kind, int number, const QString& text)
{
    Token::message(out, number, 16, text);
    Token::done(out, kind, Token::Error | (kind == Token::Done ? 0 : Token::More), 0);
    return Failed;
}

void Database::begin()
{
    // EXCLUSIVE takes the lock at once, so waiting for other connections happens here and not in
    // the middle of the transaction.
    if (!inTransaction())
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
}

void Database::commit()
{
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

void Database::rollback()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Database::inTransaction() const
{
    // Asking SQLite instead of keeping a flag stays right even when SQLite itself rolls back after
    // an error.
    return !sqlite3_get_autocommit(m_db);
}
