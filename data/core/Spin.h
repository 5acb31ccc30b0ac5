#pragma once

// A short, bounded spin on a flag that another thread is about to set: cheaper than sleeping
// when the answer comes within microseconds, since waking a thread whose processor has gone
// idle costs tens of them. A spin never outlives its bound, and no thread spins unless it
// waits for something already under way.

#include <atomic>
#include <chrono>

/// How long a thread spins, at most, before it sleeps.
constexpr std::chrono::microseconds SpinBound{200};

/// Spins until `flag` is true or `bound` has passed, easing the processor between looks
/// (a pause instruction). True when the flag was seen true; with a bound of zero or less it
/// only looks once.
bool spinUntil(const std::atomic<bool>& flag, std::chrono::microseconds bound = SpinBound);
