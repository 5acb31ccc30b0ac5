#pragma once

// Start-up to an idle window and peak memory of a Qt program: the program runs with the
// start-up probe preloaded (StartupProbe.cpp), which ends it at the first idle moment after
// its first paint and reports the time since the benchmark started it, and the peak memory:
// the process's maximum resident set size until then (VmHWM). The maximum that wait4 reports
// would not do: it counts the benchmark's own memory, which the child shares until it
// starts the program.

#include <string>

struct StartupRun
{
    double ms = 0;      // from just before the process started to its first idle window
    double peakMiB = 0; // maximum resident set size until the idle window
};

/// Runs `program` once with the probe `probeLibrary` preloaded, its output going to
/// `logFile`; throws std::runtime_error when it does not come to an idle window within
/// `timeoutSeconds` (it is killed then) or fails.
StartupRun runStartup(const std::string& program, const std::string& probeLibrary,
                      const std::string& logFile, int timeoutSeconds = 60);
