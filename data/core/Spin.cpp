/*
 * Eases a spinning processor with its pause instruction on x86 and ARM64, and yields the thread
 * elsewhere.
 */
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

void spinPause()
{
    LABELIMPORT_PAUSE();
}
