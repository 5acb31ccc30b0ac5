#pragma once

#include "ImportSteps.h"

#include <vector>

class DataSource;

/// An import's surroundings on three data sources: the order looked up on the ERP, each check
/// and its write as one unit on the product master and the print queue
/// (DataSource::atomically), the real writes (AddProduct, QueueLabels). What it shows is the
/// subclass's.
class ImportOnSources : public ImportContext
{
public:
    ImportOnSources(DataSource& erp, DataSource& master, DataSource& queue)
        : m_erp(erp), m_master(master), m_queue(queue)
    {
    }

    Session& erp() override;
    bool onProductMaster(SessionStep pair, SessionStep readBack) override;
    bool onPrintQueue(SessionStep pair, SessionStep readBack) override;
    ImportWrites writes() const override;

    /// The three, the ERP first.
    std::vector<DataSource*> sources() const { return {&m_erp, &m_master, &m_queue}; }

private:
    DataSource& m_erp;
    DataSource& m_master;
    DataSource& m_queue;
};
