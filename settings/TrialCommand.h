#pragma once

#include <optional>

/// The trial import from a terminal: `labelimport-settings --trial LOT [--quantity N]` runs
/// RunTrial with the saved settings (the ERP password from the credential store) and today's
/// date, and prints its report (TrialReport) as UTF-8 on standard output (on Windows, to a
/// console as wide text). It needs no display: it opens no window. The settings are read
/// as the station reads them: a settings file that cannot be used ends the trial with the
/// station's message, first in the report.
///
/// Returns nothing when the command line asks for no trial. Otherwise the exit status:
/// 0 the reads and the import's checks passed, 3 it would end in one of the station's error
/// dialogs or failure messages, or the settings cannot be used, 1 a database failed (the
/// report gives the driver's words), 2 the command line is wrong (said on standard error).
std::optional<int> RunTrialCommand(int argc, char** argv);
