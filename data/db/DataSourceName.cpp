#include "DataSourceName.h"

DataSourceName StationSourceNamed(const QString& name)
{
    for (const DataSourceName* source :
         {&StationSources::Erp, &StationSources::PrintQueue, &StationSources::ProductMaster}) {
        if (source->name == name)
            return *source;
    }
    return {name, name};
}
