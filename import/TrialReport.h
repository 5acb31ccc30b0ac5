#pragma once

#include "Trial.h"

#include <QString>

/// The final line of a successful trial whose writes were checked without writing
/// (TrialOutcome::writesChecked).
extern const QString TrialSucceeds; // "試算：匯入會成功"
/// The final line of a successful trial whose writes were not tried: the reads and the
/// import's checks passed, and nothing tells whether the inserts and the commit would.
extern const QString TrialReadsPass; // "試算：讀取與檢查都通過（寫入未試）"
/// The start of the final line of a trial that ends otherwise, the reason after it.
extern const QString TrialFails; // "試算：匯入不會成功："

/// The report of a trial, in the order the import goes: the order found, the product master,
/// the dates (the year chosen and why), the print queue, the row that would be queued with
/// its label count worked out, the last message the clerk would see with what would be
/// written by then, the time of each statement; and one last line, the verdict alone:
/// TrialSucceeds, TrialReadsPass, or TrialFails and the reason. A settings problem makes a
/// short report that starts with the problem's message. Lines are separated by "\n"; a
/// row's columns and a message are indented by four spaces. Text from outside (the lot
/// typed, what the databases return, a driver's words) is shown escaped (ShownText), so no
/// line but the last can read as a verdict and nothing reaches a terminal as a control
/// character.
QString TrialReport(const TrialOutcome& outcome);
