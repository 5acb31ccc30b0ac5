#pragma once

#include "ConnectionCheck.h"

#include <QString>

/// The text of the connection-test dialog, in Traditional Chinese: the data source, the
/// driver's name and version, the table and its columns (naming what is missing), whether
/// the looked-up columns are indexed (with the CREATE INDEX statement for the database's
/// administrator when not), the Chinese-text round trip and the verdict; a missing index
/// does not fail it. A failure carries the driver's own message.
/// `dataSource` names the data source as the user knows it ("ERP 製令資料庫").
QString CheckReport(const QString& dataSource, const ConnectionCheckResult& result);
