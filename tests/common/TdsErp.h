#pragma once

// The ERP's table on the tests' TDS server (tests/tds), reached through FreeTDS.

#include <QString>
#include <optional>

/// The ERP on the tests' TDS server at `port`, as the station's default string has it
/// (TDS 7.4, encryption required).
QString tdsErpSetting(const QString& port);
/// Drops and creates the ERP's "MOCTA" on the TDS server as SQL Server types it: "TA001"
/// char(4), "TA002" char(11) (case-insensitive or not), "TA006" `productType`, "TA015"
/// numeric(16,3) NULL.
void resetTdsErp(const QString& setting, const std::optional<QString>& password,
                 bool lotsIgnoringCase, const QString& productType);
