#pragma once

// The ERP's table on the tests' TDS server (tests/tds), reached through FreeTDS.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// The ERP on the tests' TDS server at `port`, as the station's default string has it
/// (TDS 7.4, encryption required).
QString tdsErpSetting(const QString& port);
/// Drops and creates the ERP's "MOCTA" on the TDS server as SQL Server types it: "TA001"
/// char(4), "TA002" char(11) (case-insensitive or not), "TA006" `productType`, "TA015"
/// numeric(16,3) NULL.
void resetTdsErp(const QString& setting, const std::optional<QString>& password,
                 bool lotsIgnoringCase, const QString& productType);

/// One line of the TDS server's request log (tests/tds/RequestLog.h).
struct TdsRequest
{
    QString mode, kind, name, text;
};
/// The size of the request log now: where tdsRequestsSince starts to read the requests
/// that follow.
qint64 tdsLogSize();
/// The requests logged from byte `from` on, each as `shown` gives it (an empty text leaves
/// it out), or the one line "no request log" when there is none; `end`, when given, gets the
/// byte after the last whole line read (a line written in part is left for the next read).
QStringList tdsRequestsSince(qint64 from, const std::function<QString(const TdsRequest&)>& shown,
                             qint64* end = nullptr);
