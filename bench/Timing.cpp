/*
 * Times single operations on two sides in alternation and reduces each side's times to a median,
 * which a few slow outliers hardly move.
 */
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <thread>

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For 1, 2, 4 and 9 this is (2 + 4) / 2 = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Comparison compare(Side& labelimport, Side& raw, const Operation& operation,
                   const std::function<int()>& nextOrder, int operations,
                   std::chrono::microseconds gap)
{
    std::vector<double> times[2];
    Side* sides[2] = {&labelimport, &raw};
    for (int i = 0; i < operations; ++i) {
        for (int k = 0; k < 2; ++k) {
            // Pair 0 runs labelimport first, pair 1 raw first. Each operation asks for its own
            // order, and neither that call nor the gap is timed.
            const int which = (i + k) % 2;
            const int order = nextOrder();
            if (gap.count() > 0)
                std::this_thread::sleep_for(gap);
            const auto start = std::chrono::steady_clock::now();
            operation(*sides[which], order);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            times[which].push_back(took.count());
        }
    }
    return {median(times[0]), median(times[1]), operations};
}
