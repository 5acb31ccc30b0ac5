#pragma once

// The data layer's hand-off alone: calls without work to a connection thread
// (ConnectionThread::run), which connects nothing. What a lookup costs over the raw program
// beyond this is the Qt SQL driver's and the data layer's own work on the connection's
// thread.

#include <vector>

/// `calls` empty calls, each timed alone; their times in milliseconds.
std::vector<double> handOffRoundTrips(int calls);
