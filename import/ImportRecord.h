#pragma once

// What the first run of an import records (ImportOnce.h): the answers of its statements and
// units, in their order, and what it shows. Within the import library only.

#include "ImportSteps.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// The answers of one statement on the ERP, or of one unit on the product master or the
/// print queue: each statement's rows (none for a statement without rows) and the unit's end.
struct RecordedUnit
{
    enum Kind
    {
        Erp,
        Master,
        Queue,
    } kind;
    std::vector<ResultRows> steps; // of the unit's last run (a pair runs again after a conflict)
    bool ended = false;            // the unit came to its end, with `wrote` or `failure`
    bool wrote = false;
    std::exception_ptr failure;
};

/// Units in the order the steps make them. The units' work records from the parked thread
/// without the caller waiting for it; once sealed, nothing more is recorded.
struct ImportRecord
{
    std::mutex mutex;
    bool sealed = false;
    std::vector<std::shared_ptr<RecordedUnit>> units;
    std::vector<std::function<void(ImportContext&)>> shown; // Memo1 and the dialogs, in order

    std::shared_ptr<RecordedUnit> start(RecordedUnit::Kind kind)
    {
        auto unit = std::make_shared<RecordedUnit>();
        unit->kind = kind;
        std::lock_guard<std::mutex> lock(mutex);
        if (!sealed)
            units.push_back(unit);
        return unit;
    }
    template <class Change> void update(Change change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!sealed)
            change();
    }
    void seal()
    {
        std::lock_guard<std::mutex> lock(mutex);
        sealed = true;
    }
};

/// The first run's context: the statements and units go to `real`'s data sources, their
/// answers recorded in `record`, and what it shows is recorded too. It is owned by the first
/// run, which may end after its caller has gone (see CommandAbandoned): from its catch blocks
/// it touches only the record.
std::shared_ptr<ImportContext> RecordingContext(ImportContext& real,
                                                std::shared_ptr<ImportRecord> record);
