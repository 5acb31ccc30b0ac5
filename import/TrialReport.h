#pragma once

#include "Trial.h"

#include <QString>

/// The final line of a successful trial.
extern const QString TrialSucceeds; // "試算：匯入會成功"

/// The report of a trial, in the order the import goes: the order found, the product master,
/// the dates (the year chosen and why), the print queue, the row that would be queued with
/// its label count worked out, the last message the clerk would see with what would be
/// written by then, the time of each statement; and one last line, TrialSucceeds or
/// "試算：匯入不會成功：" and the reason. Lines are separated by "\n"; a row's columns and a
/// message are indented by four spaces.
QString TrialReport(const TrialOutcome& outcome);
