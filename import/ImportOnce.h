#pragma once

#include "ImportSteps.h"

#include <vector>

class DataSource;

/// ImportLot with `context`, its statements crossing threads once: the steps run first on a
/// parked thread, where every statement and unit of work that they make on `sources` (the
/// ERP first, whose indicator is told of the wait) runs as well, one after another, each
/// within its bound (DataSource::runOnOneThread), and the answers are recorded; Memo1 and the
/// dialogs are not shown there. Then the steps run again on the calling thread with the
/// recorded answers in place of the statements, showing what they show, in their order; the
/// rows written are those of the first run.
///
/// A unit that did not answer ends here as it ends on its own (its bound's failure, a commit
/// in doubt read back, see DataSource::atomically), and the steps after it, if any, make their
/// statements from here, each handed off on its own. The context's statements and units must
/// go to `sources`.
void ImportLotOnce(const ImportRequest& request, const Clock& clock, ImportContext& context,
                   const std::vector<DataSource*>& sources);
