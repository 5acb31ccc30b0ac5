#include "Spin.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define LABELIMPORT_PAUSE() _mm_pause()
#elif defined(__aarch64__)
#define LABELIMPORT_PAUSE() asm volatile("yield")
#else
#include <thread>
#define LABELIMPORT_PAUSE() std::this_thread::yield()
#endif

namespace {

// Looks between two readings of the clock: a pause lasts tens of nanoseconds, a reading of
// the clock about as long, so the bound is overshot by a few microseconds at most.
constexpr int LooksBetweenClocks = 64;

} // namespace

bool spinUntil(const std::atomic<bool>& flag, std::chrono::microseconds bound)
{
    if (flag.load(std::memory_order_acquire))
        return true;
    if (bound.count() <= 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        for (int i = 0; i < LooksBetweenClocks; ++i) {
            LABELIMPORT_PAUSE();
            if (flag.load(std::memory_order_acquire))
                return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return flag.load(std::memory_order_acquire);
    }
}
