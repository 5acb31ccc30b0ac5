#pragma once

// The databases of the benchmark: the tests' three tables (TestDatabases.h) with the
// indexes that a plant's databases have on the columns the station looks up, filled by the
// database itself (generate_series on PostgreSQL, a recursive CTE on SQLite).

#include "Sides.h"
#include "TestDatabases.h"

/// Makes the three tables afresh with their indexes ("MOCTA"."TA002"; "MAIN"."F01";
/// "列印"."品名" with "LotNo") and fills each with `rows` rows: "MOCTA" with the bench's
/// orders 0 to rows - 1 (see benchLot), "MAIN" and "列印" with products that no bench
/// order has, so that every import of a bench order adds one row to each. An ERP on the
/// tests' TDS server gets its orders alone, without an index, and the other two tables
/// stay empty: that backend is for lookups only.
void createTables(const Backend& backend, int rows);
/// Adds the rows `from` to `to` - 1 to each table, as createTables fills them, has
/// PostgreSQL vacuum and analyze the tables and the written data reach the disk, so that
/// neither runs while the bench times.
void growTables(const Backend& backend, int from, int to);

/// The number of rows of "MAIN" and of "列印".
std::pair<int, int> writtenRows(const Backend& backend);

/// Where the raw side reaches the same three databases: the ODBC strings with what the
/// station adds to them (as Connection::connect does), or the SQLite files.
RawTargets rawTargets(const Backend& backend);
/// The data layer's five statements as the raw side sends them.
RawStatements rawStatements();
