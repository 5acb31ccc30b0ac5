#pragma once

// A failed login in the words a clerk and IT can act on: what the drivers report (their
// SQLSTATEs and native errors) sorted into the few problems that have a remedy, and the
// Traditional Chinese line that says what happened and whom to call, set above the driver's
// own words, which stay whole.

#include "DatabaseFailure.h"

#include <QList>
#include <QString>
#include <QStringList>

/// A login that the driver refused to complete: its words, and the SQLSTATE and native
/// error of each of its diagnostic records, in order.
class LoginFailure : public DatabaseFailure
{
public:
    LoginFailure(const QString& message, QStringList states, QList<int> natives)
        : DatabaseFailure(message), m_states(std::move(states)), m_natives(std::move(natives))
    {
    }
    const QStringList& states() const { return m_states; }
    const QList<int>& natives() const { return m_natives; }

private:
    QStringList m_states;
    QList<int> m_natives;
};

/// What a failed login means for the one who meets it.
enum class LoginProblem
{
    Other,        ///< nothing the station can say better than the driver
    Unreachable,  ///< no route, refused, no answer to the login (08001, 08S01, HYT00)
    Refused,      ///< the server refused the login (28000, 28P01, SQL Server's 18456)
    NoServer,     ///< a server driver with no server set: the station is not set up yet
    NoDataSource, ///< the ODBC data source (or driver) is not defined (IM002, IM003)
};

/// Sorts the failed login of `odbcSetting` (as set, before the in-memory additions). Where a
/// driver reports one state for every failure (psqlODBC: 08001 with libpq's words), the
/// words tell whether the server answered: a login refused by libpq's authentication
/// ("password authentication failed", "no password supplied", "no pg_hba.conf entry"), any
/// other "FATAL:" an answer that is no refusal.
LoginProblem ClassifyLogin(const QString& odbcSetting, const QString& words,
                           const QStringList& states, const QList<int>& natives);

/// The station's line for `problem` on the data source shown as `shownName`, naming the
/// server (or data source) that `odbcSetting` names; empty for Other. `storesPassword`:
/// the data source's password comes from the credential store (the ERP), which the
/// settings program sets.
QString LoginProblemLine(LoginProblem problem, const QString& shownName, const QString& odbcSetting,
                         bool storesPassword);

/// The server as the lines name it: "host", "host,port", "host\instance" (FreeTDS's
/// "Servername" as written), or the ODBC data source "「name」"; empty when none is named.
QString ShownServer(const QString& odbcSetting);
