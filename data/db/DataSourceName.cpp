/*
 * Hands out the fixed name pairs as function-local statics, each built at its first call and then
 * returned by reference for the rest of the process.
 */
#include "DataSourceName.h"

namespace StationSources {

const DataSourceName& Erp()
{
    static const DataSourceName name{QStringLiteral("ADOQuery1"), QStringLiteral("ERP 製令資料庫")};
    return name;
}

const DataSourceName& PrintQueue()
{
    static const DataSourceName name{QStringLiteral("ADOQuery2"), QStringLiteral("列印佇列")};
    return name;
}

const DataSourceName& ProductMaster()
{
    static const DataSourceName name{QStringLiteral("ADOQuery3"), QStringLiteral("產品主檔")};
    return name;
}

} // namespace StationSources
