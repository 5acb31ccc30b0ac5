#pragma once

#include "DataSource.h"

#include <QList>
#include <QString>
#include <QStringList>

/// One index of a table, its columns in key order (an expression's column is empty).
struct TableIndex
{
    QString name;
    QStringList columns;
};

/// Whether the columns that the station looks a table's rows up by are indexed. Without an
/// index every look-up reads the whole table, and a plant's tables only grow; the station
/// never changes a schema itself, so the check names the statement for the database's
/// administrator instead.
struct IndexCheck
{
    enum class State
    {
        NotChecked, // the table or a looked-up column is missing
        Indexed,
        NotIndexed,
        Unknown // the driver could not list the indexes
    };
    State state = State::NotChecked;
    /// Indexed: the first index whose leading columns are the looked-up ones.
    QString index;
    /// NotIndexed: "CREATE INDEX ...", names quoted with the driver's identifier quoting.
    QString createIndex;
    /// Unknown: the driver's message.
    QString message;
};

/// Lists the indexes of `table` on `source`'s connection, through ODBC's catalog function
/// SQLStatistics or SQLite's index list, and finds one whose leading columns are
/// `columns` in any order (names compared without regard to case): such an index serves
/// `WHERE c1 = ? AND c2 = ?`. Otherwise the statement proposed creates the index
/// "IX_<table>_<column>..." on `columns` in their order. Reads only; never throws for what
/// the database answers.
IndexCheck CheckIndex(DataSource& source, const QString& table, const QStringList& columns);
