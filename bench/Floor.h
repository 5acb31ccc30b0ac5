#pragma once

// The floor under any hand-off between threads on this machine: the round trip of one
// wake-up between two bare threads (std::thread, a mutex and a condition variable), each
// sleeping until the other hands it the turn. A connection thread's call can cost no less:
// the caller wakes the connection's thread, which wakes the caller with the answer.

#include <vector>

/// `roundTrips` round trips between the calling thread and a thread of its own, each timed
/// alone; their times in milliseconds, in the order they ran.
std::vector<double> wakeUpRoundTrips(int roundTrips);
