#pragma once

// A connection of the fixture's own through an ODBC connection string, on the ODBC API in
// wide form: text goes out as SQL_C_WCHAR parameters and comes back through SQLGetData with
// SQL_C_WCHAR, whole, whatever the driver's own character handling. The fixture reaches the
// tests' TDS server (tests/tds) through FreeTDS with it, on Linux and under Wine alike.
// Any failure ends the test program with the driver's message.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TdsSql
{
public:
    /// Connects with `setting` (an ODBC connection string), "PWD=<password>" joined to it.
    TdsSql(const QString& setting, const std::optional<QString>& password);
    ~TdsSql();
    TdsSql(const TdsSql&) = delete;
    TdsSql& operator=(const TdsSql&) = delete;

    /// Runs one statement, binding `values` (text, double or null) to its "?" in order.
    void exec(const QString& sql, const QVariantList& values = {});
    /// The rows of a select, each value as text, null as `nullText`.
    QList<QStringList> rows(const QString& sql, const QString& nullText);

private:
    [[noreturn]] void fail(const QString& what, short handleType, void* handle) const;
    void* statement(const QString& sql, const QVariantList& values, QList<QByteArray>& buffers);

    void* m_env = nullptr;
    void* m_dbc = nullptr;
    QString m_setting;
};

/// The ERP on the tests' TDS server at `port`, as the station's default string has it
/// (TDS 7.4, encryption required).
QString tdsErpSetting(const QString& port);
/// Drops and creates the ERP's "MOCTA" on the TDS server as SQL Server types it: "TA001"
/// char(4), "TA002" char(11) (case-insensitive or not), "TA006" `productType`, "TA015"
/// numeric(16,3) NULL.
void resetTdsErp(const QString& setting, const std::optional<QString>& password,
                 bool lotsIgnoringCase, const QString& productType);
