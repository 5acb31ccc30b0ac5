/*
 * Times empty calls to a single ConnectionThread one by one on the steady clock, which gives the
 * cost of the hand-off without database work.
 */
#include "HandOff.h"

#include "ConnectionThread.h"
#include "ThreadPark.h"

#include <chrono>

std::vector<double> handOffRoundTrips(int calls)
{
    ConnectionConfig config;
    config.name = QStringLiteral("bench");
    config.setting = QStringLiteral("sqlite::memory:"); // never opened: no call connects
    // One thread serves all the calls, so its construction is not in a measured time.
    ConnectionThread thread(config, ThreadPark::shared(), nullptr);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        thread.run([](Connection&, CallProgress&) {});
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    return times;
}
