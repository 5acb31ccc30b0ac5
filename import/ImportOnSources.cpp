/*
 * Passes an import's requests on to its three data sources, one for lookups and two for units of
 * work, and names the real write functions.
 */
#include "ImportOnSources.h"

#include "DataSource.h"
#include "Statements.h"

Session& ImportOnSources::erp()
{
    return m_erp;
}

bool ImportOnSources::onProductMaster(SessionStep pair, SessionStep readBack)
{
    return m_master.atomically(std::move(pair), std::move(readBack));
}

bool ImportOnSources::onPrintQueue(SessionStep pair, SessionStep readBack)
{
    return m_queue.atomically(std::move(pair), std::move(readBack));
}

ImportWrites ImportOnSources::writes() const
{
    return {AddProduct, QueueLabels};
}
