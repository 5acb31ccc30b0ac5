/*
 * Times two kinds of hand-off between threads, each round trip alone, in milliseconds on the
 * steady clock. The bare one passes a Turn from the caller to a second thread and back; the other
 * sends an empty call through a ConnectionLane. Both return their times in the order they ran.
 */
#include "Floor.h"

#include "ConnectionLane.h"
#include "ThreadPark.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The turn, and whose it is. Each side notifies after unlocking, so that the woken thread
// does not find the mutex still held.
struct Turn
{
    enum Whose
    {
        Caller,
        Other,
        End
    };
    std::mutex mutex;
    std::condition_variable changed;
    Whose whose = Caller;

    void give(Whose to)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            whose = to;
        }
        changed.notify_one();
    }

    // The predicate is tested under the mutex before the thread sleeps, so a turn given before the
    // wait began is not missed, and a spurious wake-up goes back to sleep.
    Whose awaitNot(Whose not_)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return whose != not_; });
        return whose;
    }
};

} // namespace

std::vector<double> wakeUpRoundTrips(int roundTrips, std::chrono::microseconds gap)
{
    Turn turn;
    std::thread other([&] {
        while (turn.awaitNot(Turn::Caller) != Turn::End)
            turn.give(Turn::Caller);
    });

    std::vector<double> times;
    times.reserve(static_cast<size_t>(roundTrips));
    for (int i = 0; i < roundTrips; ++i) {
        // The sleep comes before the clock starts, so the gap is not part of the time.
        if (gap.count() > 0)
            std::this_thread::sleep_for(gap);
        const auto start = std::chrono::steady_clock::now();
        turn.give(Turn::Other);
        turn.awaitNot(Turn::Other);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    // End must come before the join: the other thread waits for the turn to leave Caller and would
    // otherwise never return.
    turn.give(Turn::End);
    other.join();
    return times;
}

std::vector<double> handOffRoundTrips(int calls)
{
    ConnectionConfig config;
    config.name = QStringLiteral("bench");
    config.setting = QStringLiteral("sqlite::memory:"); // never opened: no call connects
    ConnectionLane lane(config, ThreadPark::shared(), nullptr);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        lane.run([](Connection&, CallProgress&) {});
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    return times;
}
