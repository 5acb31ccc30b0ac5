#pragma once

#include "ImportOnSources.h"

/// ImportLot with `context`, its statements crossing threads once. The steps run on a parked
/// thread, and every statement and unit of work that they make on the context's data sources
/// (the ERP's indicator is told of the wait) runs there as well, one after another, each within its
/// bound as it would on its own (DataSource::runOnOneThread), while this thread waits once.
/// What they show (Memo1, the dialogs) is recorded there and shown here afterwards, in its
/// order, and their failure is thrown here.
///
/// When a unit did not answer, it ends here as it ends on its own (its bound's failure, a
/// commit in doubt read back, see DataSource::atomically), and the steps run again here with
/// the recorded answers in place of the statements already answered, showing what they show;
/// the steps after that unit, if any, make their statements from here, each handed off on its
/// own.
void ImportLotOnce(const ImportRequest& request, const Clock& clock, ImportOnSources& context);
