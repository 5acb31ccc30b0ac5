#pragma once

#include <QString>

/// A data source's two names: the one the code and the settings know it by ("ADOQuery1"),
/// and the one that the lines the station composes show the clerk ("ERP 製令資料庫").
struct DataSourceName
{
    QString name;
    QString shown;
};

/// The station's three data sources (functions: tables made at start-up may name them).
namespace StationSources {
const DataSourceName& Erp();           // "ADOQuery1", "ERP 製令資料庫"
const DataSourceName& PrintQueue();    // "ADOQuery2", "列印佇列"
const DataSourceName& ProductMaster(); // "ADOQuery3", "產品主檔"
} // namespace StationSources
