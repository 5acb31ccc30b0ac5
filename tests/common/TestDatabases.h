#pragma once

// The databases the tests run against, as tools/test.sh provides them: SQLite files, ODBC
// data sources over the SQLite ODBC driver, a PostgreSQL server reached through psqlODBC,
// and the tests' TDS server (tests/tds) reached through FreeTDS.
// Library `labelimport_testsupport`.
//
// The environment it reads (tools/test.sh sets it up and says more):
//   LABELIMPORT_TEST_PG_PORT, _PG_USER, _PG_PASSWORD   the server on 127.0.0.1 and its login
//   LABELIMPORT_TEST_PG_ERP_DB, _PG_QUEUE_DB, _PG_MASTER_DB
//                          its three databases; only the ERP's asks for the password
//   LABELIMPORT_TEST_PG_RESTART     shell command restarting the server (restartPostgres())
//   ODBCSYSINI, ODBCINI             unixODBC's drivers and the data sources "Label-Acess" and
//                                   "MAIN-Acess"
//   LABELIMPORT_TEST_ODBC_QUEUE_FILE, LABELIMPORT_TEST_ODBC_MASTER_FILE
//                                   the SQLite files behind those two data sources
//   LABELIMPORT_TEST_TDS_PORT       a loopback port where nothing listens
//   LABELIMPORT_TEST_TDS_SERVER_PORT, _TDS_PASSWORD
//                                   the TDS server's normal port and its password
//   (and a Secret Service on the session bus, for CredentialStore)
//
// A statement suite lists every backend in its _data() function:
//
//     QTest::addColumn<Backend>("backend");
//     for (const Backend& backend : testBackends())
//         QTest::newRow(qPrintable(backend.name)) << backend;
//
// and starts each case with resetDatabases(backend). Tests share the server and the two
// ODBC files, so they run one at a time (ctest's default).
//
// Fixture work runs on connections of its own, closed again before the function returns, so
// it holds no lock that the code under test could meet. A failure of the fixture itself (a
// variable missing, a database refusing) ends the test program with a message that says
// what failed.

#include "DataSource.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class FixtureSql;

/// One way of reaching the three databases. The settings are connection settings as the
/// station takes them (ConnectionSettings): "sqlite:<path>" or an ODBC connection string.
struct Backend
{
    /// "sqlite-file": three SQLite files through QSQLITE;
    /// "sqlite-odbc": all three through the SQLite ODBC driver: the print queue and the
    ///                product master as the data sources "Label-Acess" and "MAIN-Acess",
    ///                the ERP as a DSN-less string "Driver={SQLite3};Database=<file>";
    /// "postgresql":  all three on the PostgreSQL server through psqlODBC;
    /// "sqlserver-tds": the ERP on the tests' TDS server through FreeTDS, with the string
    ///                the station uses by default (TDS 7.4, encryption required), and the
    ///                print queue and the product master on PostgreSQL as above.
    QString name;
    QString erp, queue, master;
    /// What the ERP's login needs, kept apart from the setting as the station keeps it
    /// (credential store); the PostgreSQL and TDS backends have one. The print queue and the
    /// product master need none on any backend.
    std::optional<QString> erpPassword;

    /// The ERP password as a DataSource takes it.
    DataSource::PasswordSource erpPasswordSource() const;
};
Q_DECLARE_METATYPE(Backend)

/// All four backends, from the environment that tools/test.sh provides. The fault matrix runs
/// as one ctest test per backend, by these names (tests/data/CMakeLists.txt). The SQLite files
/// live in a temporary folder that lasts as long as the test program.
QList<Backend> testBackends();
/// The backend of that name, out of testBackends().
Backend testBackend(const QString& name);

/// How "MOCTA"."TA002" compares lot numbers.
enum class LotComparison
{
    /// Exactly, but without regard to trailing blanks.
    CaseSensitive,
    /// Also without regard to case, as the ERP's collation does: on PostgreSQL through a
    /// nondeterministic ICU collation; on SQLite through NOCASE, which heeds trailing blanks,
    /// so there the lot number is stored without its padding.
    IgnoringCase,
};

/// Drops and creates, empty, the ERP's "MOCTA", the product master's "MAIN" and the print
/// queue's "列印":
///   "MOCTA": "TA001" order type and "TA002" lot number as fixed-width text (blank-padded,
///            compared without regard to trailing blanks, as the ERP's server does, and as
///            `lots` says about case), "TA006" product name as text, "TA015" planned
///            quantity as a decimal with three decimal places, nullable; on the TDS server
///            as SQL Server types them: char(4), char(11), `productType` ("varchar(40)", text
///            in code page 950, or e.g. "nvarchar(60)"), numeric(16,3) NULL;
///   "MAIN":  "F01" to "F27", text;
///   "列印":  "已列印", "列印", "品名", "LotNo", "製造日期", "保存期限", "保存時間",
///            "充填起始番號", "合格判定", "合格判定代碼", "標籤張數", text.
void resetDatabases(const Backend& backend, LotComparison lots = LotComparison::CaseSensitive,
                    const QString& productType = QStringLiteral("varchar(40)"));

/// Adds one "MOCTA" row: order type "5101", `lot` as "TA002" (blank-padded to 11
/// characters, as the ERP stores it, on every backend), `product` as "TA006" (null when a
/// null QString) and `quantity` as "TA015" (null when nothing).
void addOrder(const Backend& backend, const QString& lot, const QString& product,
              std::optional<double> quantity);

/// Adds one "MOCTA" row as addOrder does, with `product` and `quantity` bound as they are:
/// text, a double, an integer, bytes (QByteArray), or null. `productSql` is the SQL that
/// takes the product's value ("?", or e.g. "CAST(? AS TEXT)" to store bytes as text).
void addOrderValues(const Backend& backend, const QString& lot, const QVariant& product,
                    const QVariant& quantity, const QString& productSql = QStringLiteral("?"));

/// Marks a null value in readRows' result.
extern const QString NullText; // "<null>"

/// The rows of `table` in the database of `setting` (with `password` joined to an ODBC
/// string when given), each as the texts of `columns`, ordered by `orderBy` (SQL, with
/// quoted names; empty for no order). Null reads as NullText, so that it differs from
/// empty text.
QList<QStringList> readRows(const QString& setting, const std::optional<QString>& password,
                            const QString& table, const QStringList& columns,
                            const QString& orderBy = {});

/// "F01" ... "F27".
QStringList mainColumns();
/// The eleven columns of "列印" in their order.
QStringList queueColumns();

/// An ERP setting that no server answers: FreeTDS's driver against a loopback port where
/// nothing listens.
QString unreachableErpSetting();

/// Logs in as the station's ERP data source ("ADOQuery1") does, with `setting`, `password`
/// and `bounds`, and returns the DatabaseFailure's message; empty when the login worked.
QString loginFailure(const QString& setting, const DataSource::PasswordSource& password,
                     WaitBounds bounds);

/// The environment variable `name`, as tools/test.sh sets it; ends the test program when it
/// is not set.
QString requiredEnv(const char* name);

/// The PostgreSQL server's port on 127.0.0.1.
int postgresPort();
/// An ODBC string naming "Port=..." with that port replaced by `port`: the same database
/// reached through a FaultProxy listening there.
QString withPort(const QString& odbcSetting, int port);

/// A connection of the fixture's own that keeps every other connection from reading or
/// writing `table` of the database of `setting` until it is destroyed: on PostgreSQL a
/// "LOCK TABLE" in a transaction left open, on SQLite (file or ODBC data source) an exclusive
/// transaction on the whole file, on the TDS server a "BEGIN TRAN" left open (which it
/// takes as an exclusive transaction on its SQLite file).
class TableLock
{
public:
    TableLock(const QString& setting, const std::optional<QString>& password, const QString& table);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    std::unique_ptr<FixtureSql> m_sql;
};

/// Restarts the PostgreSQL server and returns once it accepts connections again; every
/// connection held to it is then stale.
void restartPostgres();

/// Puts the backend's ERP password into the credential store under
/// CredentialStore::ErpPasswordKey, or removes the key when the backend has none.
void storeErpPassword(const Backend& backend);

/// Writes the backend's three settings into the INI file at `iniPath`.
void writeSettings(const Backend& backend, const QString& iniPath);
