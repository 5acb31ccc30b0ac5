#pragma once

#include <QString>

/// A data source's two names: the one the code and the settings know it by ("ADOQuery1"),
/// and the one that the lines the station composes show the clerk ("ERP 製令資料庫").
struct DataSourceName
{
    QString name;
    QString shown;
};

/// The station's three data sources (inline: initialized before the tables that name them).
namespace StationSources {
inline const DataSourceName Erp{QStringLiteral("ADOQuery1"), QStringLiteral("ERP 製令資料庫")};
inline const DataSourceName PrintQueue{QStringLiteral("ADOQuery2"), QStringLiteral("列印佇列")};
inline const DataSourceName ProductMaster{QStringLiteral("ADOQuery3"), QStringLiteral("產品主檔")};
} // namespace StationSources

/// The station's data source called `name` ("ADOQuery1"), else `name` for both names.
DataSourceName StationSourceNamed(const QString& name);
