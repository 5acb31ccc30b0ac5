#pragma once

// A short, bounded spin on something that another thread is about to do: cheaper than
// sleeping when it comes within microseconds, since waking a thread whose processor has gone
// idle costs tens of them. A spin never outlives its bound, and no thread spins but for an
// answer it waits for or, just after one piece of work, for the next.

#include <atomic>
#include <chrono>

/// How long a thread spins, at most, before it sleeps.
constexpr std::chrono::microseconds SpinBound{200};

/// Eases the processor between two looks (a pause instruction).
void spinPause();

/// Spins until `seen()` is true or `bound` has passed, easing the processor between looks.
/// True when it was seen true; with a bound of zero or less it only looks once.
template <class Seen> bool spinUntil(Seen seen, std::chrono::microseconds bound)
{
    // Looks between two readings of the clock: a pause lasts tens of nanoseconds, a reading
    // of the clock about as long, so the bound is overshot by a few microseconds at most.
    constexpr int LooksBetweenClocks = 64;
    if (seen())
        return true;
    if (bound.count() <= 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (int i = 0; i < LooksBetweenClocks; ++i) {
            spinPause();
            if (seen())
                return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return seen();
    }
}

/// The same for a flag that another thread sets.
inline bool spinUntil(const std::atomic<bool>& flag, std::chrono::microseconds bound = SpinBound)
{
    return spinUntil([&flag] { return flag.load(std::memory_order_acquire); }, bound);
}
