#pragma once

// A connection's SQLite database: runs statements as SQL Server would answer them, with the
// few translations SQLite needs (SET statements, transactions, @@ variables, fixed-width
// text compared without trailing blanks), and writes the answer as tokens.

#include "Tokens.h"

#include <QHash>
#include <QString>
#include <functional>

struct sqlite3;

/// Parameters by name, lower case, with their '@'.
using Parameters = QHash<QString, Value>;

class Database
{
public:
    enum Outcome
    {
        Done,
        Failed,    // an ERROR token went out
        Cancelled, // `cancelled` said so while waiting for a lock or running
    };

    /// Opens `path`; `cancelled` is asked while a statement waits or runs.
    Database(const QString& path, int connection, std::function<bool()> cancelled);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs every statement of `sql`, each answered with a DONE token of `kind` (DONE for a
    /// batch, DONEINPROC in a procedure); the last DONE of a batch has no "more" bit.
    Outcome run(Writer& out, const QString& sql, const Parameters& parameters, Token::Kind kind);
    /// Writes COLMETADATA for the statement without running it (nothing when it has no
    /// columns).
    Outcome describe(Writer& out, const QString& sql);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

private:
    Outcome runOne(Writer& out, const QString& sql, const Parameters& parameters, Token::Kind kind,
                   bool last);
    Outcome fail(Writer& out, Token::Kind kind);
    /// Writes error `number` with `text` and the DONE of `kind` that ends the batch; Failed.
    static Outcome refuse(Writer& out, Token::Kind kind, int number, const QString& text);
    QString translated(const QString& sql) const;

    sqlite3* m_db = nullptr;
    int m_connection;
    std::function<bool()> m_cancelled;
    bool m_interrupted = false;
};

/// The names of the parameters a declaration lists ("@P1 nvarchar(11),@P2 int"), in order,
/// lower case.
QStringList declaredNames(const QString& declaration);
