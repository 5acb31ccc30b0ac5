// The SQLite link: SQLite's own API on a file, statements prepared once and reset after
// each run so that no lock outlives it.

#include "Link.h"
#include "TextCheck.h"

#include <QUrl>
#include <sqlite3.h>
#include <vector>

namespace {

// Owns its prepared statement but only borrows the connection, which SqliteLink closes. The same
// object can be run repeatedly, one run at a time.
class SqliteStatement : public LinkStatement
{
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
    ~SqliteStatement() override { sqlite3_finalize(m_statement); }

    // The callback holds only the connection, because sqlite3_interrupt may be called from another
    // thread while run is stepping. The interrupted step then returns an error and run throws
    // LinkFailure. The connection must still be open at that moment.
    std::function<void()> canceller() override
    {
        return [db = m_db] { sqlite3_interrupt(db); };
    }

    void run(const QList<QVariant>& values, ResultRows* rows) override
    {
        sqlite3_reset(m_statement);
        // When the counts agree, each old binding is overwritten below. Otherwise they are cleared
        // first: two values for three parameters leave the third NULL instead of holding the last
        // run's value.
        if (values.size() != sqlite3_bind_parameter_count(m_statement))
            sqlite3_clear_bindings(m_statement);
        m_texts.resize(std::size_t(values.size()));
        for (int i = 0; i < values.size(); ++i)
            bind(i + 1, values.at(i));
        const int count = sqlite3_column_count(m_statement);
        if (rows) {
            for (int i = 0; i < count; ++i)
                rows->columns << QString::fromUtf8(sqlite3_column_name(m_statement, i));
        }
        for (;;) {
            const int r = sqlite3_step(m_statement);
            if (r == SQLITE_DONE)
                break;
            if (r != SQLITE_ROW) {
                // Read before the reset, since later calls on the connection may replace the
                // message.
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_reset(m_statement);
                throw LinkFailure(message, false, false);
            }
            // Without a place for rows the loop still steps on to SQLITE_DONE, so that the
            // statement runs to completion.
            if (!rows)
                continue;
            QList<QVariant> row;
            row.reserve(count);
            try {
                for (int i = 0; i < count; ++i)
                    row << value(i);
            } catch (...) {
                sqlite3_reset(m_statement); // no lock outlives the run
                throw;
            }
            rows->rows.push_back(std::move(row));
        }
        sqlite3_reset(m_statement);
    }

private:
    void bind(int position, const QVariant& value)
    {
        // A variant for which isNull holds is bound as NULL whatever its type. Types with no case
        // of their own are written as text through toString.
        switch (value.isNull() ? QMetaType::UnknownType : value.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(m_statement, position);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(m_statement, position, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(m_statement, position, value.toDouble());
            break;
        default: {
            // In the database's own encoding, kept until the next run: SQLite copies nothing.
            QByteArray& text = m_texts[std::size_t(position - 1)];
            const QString written = value.toString();
            checkUtf16(written);
            text = written.toUtf8();
            sqlite3_bind_text(m_statement, position, text.constData(), int(text.size()),
                              SQLITE_STATIC);
        }
        }
    }

    QVariant value(int column)
    {
        // SQLite types each value, not the column, so one column may give a number in one row and
        // text in the next.
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, column);
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                              sqlite3_column_bytes(m_statement, column));
        default: {
            // Fetched before the byte count: this call converts the value to UTF-8 where needed,
            // and the count must describe the converted text.
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
            return strictUtf8(text, sqlite3_column_bytes(m_statement, column),
                              QString::fromUtf8(sqlite3_column_name(m_statement, column)));
        }
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    std::vector<QByteArray> m_texts; // the text values bound, by position
};

class SqliteLink : public Link
{
public:
    explicit SqliteLink(sqlite3* db) : m_db(db) {}
    // sqlite3_close_v2 lets statements outlive the link: the connection is freed once the last of
    // them is finalized.
    ~SqliteLink() override { sqlite3_close_v2(m_db); }

    std::unique_ptr<LinkStatement> prepare(const QString& sql) override
    {
        sqlite3_stmt* statement = nullptr;
        // The length is in bytes, two for each UTF-16 unit, so 8 units give 16. SQLite compiles
        // the first statement of the text and ignores what follows it.
        if (sqlite3_prepare16_v2(m_db, sql.utf16(), int(sql.size() * sizeof(char16_t)), &statement,
                                 nullptr) != SQLITE_OK)
            throw LinkFailure(QString::fromUtf8(sqlite3_errmsg(m_db)), false, false);
        return std::make_unique<SqliteStatement>(m_db, statement);
    }

    // Quotes inside the name are doubled, so a"b becomes "a""b".
    QString quote(const QString& identifier) const override
    {
        return QLatin1Char('"') +
               QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    }

    QString description() override
    {
        return QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
    }
    Transactions transactions() const override { return Transactions::Immediate; }
    sqlite3* sqliteDatabase() override { return m_db; }

private:
    sqlite3* m_db;
};

} // namespace

std::unique_ptr<Link> openSqliteLink(const QString& path, bool readOnly, int busyMilliseconds)
{
    // mode=rw: a missing file is an error, never a new empty database.
    const QByteArray uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() +
                           (readOnly ? "?mode=ro" : "?mode=rw");
    sqlite3* db = nullptr;
    // SQLITE_OPEN_URI makes SQLite read the mode from the query. The full encoding above keeps a ?
    // or # in the file name from being taken as the start of a query or fragment.
    const int flags = SQLITE_OPEN_URI | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    // SQLite usually sets the handle even when opening fails, so the message is read from it
    // before it is closed; it is null when there was no memory for it.
    if (sqlite3_open_v2(uri.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw DatabaseFailure(message);
    }
    // Statements that meet another connection's lock retry for about this long before failing;
    // zero or less turns the waiting off.
    sqlite3_busy_timeout(db, busyMilliseconds);
    return std::make_unique<SqliteLink>(db);
}
