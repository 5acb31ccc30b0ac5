#pragma once

// What a hand-off between threads costs on this machine.
//
// The floor: the round trip of one wake-up between two bare threads (std::thread, a mutex
// and a condition variable), each sleeping until the other hands it the turn. A call to a
// sleeping thread can cost no less: the caller wakes the thread that runs the call, which
// wakes the caller with the answer.
//
// The data layer's hand-off alone: calls without work to a connection (ConnectionLane::run),
// which connects nothing. What a lookup costs over the raw program beyond this is the data
// layer's own work on the thread of the call, over the same C API (ODBC or SQLite's) that the
// raw program calls.

#include <chrono>
#include <vector>

/// `roundTrips` round trips between the calling thread and a thread of its own, each timed
/// alone; their times in milliseconds, in the order they ran. With a `gap`, both threads
/// sleep that long before each round trip.
std::vector<double> wakeUpRoundTrips(int roundTrips,
                                     std::chrono::microseconds gap = std::chrono::microseconds(0));

/// `calls` empty calls to a connection, each timed alone; their times in milliseconds.
std::vector<double> handOffRoundTrips(int calls);
