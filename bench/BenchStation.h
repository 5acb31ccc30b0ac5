#pragma once

// A station's data layer in the benchmark's programs, without a window: its three data
// sources, and the import's surroundings on them.

#include "DataSource.h"
#include "ImportOnSources.h"
#include "TestDatabases.h"

#include <QString>

/// One station's three data sources on `backend`, named as the station names them, each
/// with `bounds`.
struct BenchSources
{
    explicit BenchSources(const Backend& backend, WaitBounds bounds = {})
        : erpSource(QStringLiteral("ADOQuery1"), backend.erp, backend.erpPasswordSource(), bounds),
          queueSource(QStringLiteral("ADOQuery2"), backend.queue, {}, bounds),
          masterSource(QStringLiteral("ADOQuery3"), backend.master, {}, bounds)
    {
    }
    DataSource erpSource, queueSource, masterSource;
};

/// The import's surroundings on `sources` (which must outlive it), keeping the import's last
/// word: the last error or information it showed (memos are not kept).
class LastWordImport : public ImportOnSources
{
public:
    explicit LastWordImport(BenchSources& sources)
        : ImportOnSources(sources.erpSource, sources.masterSource, sources.queueSource)
    {
    }

    QString last;

    void showMemo(const QString&) override {}
    void showError(const QString& message) override { last = message; }
    void showInformation(const QString& message) override { last = message; }
};
