#pragma once

// One call's state, shared by its two sides (BoundedCall.cpp); nothing outside the core.

#include "BoundedCall.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class QEventLoop;
class ThreadPark;

using Clock = std::chrono::steady_clock;

/// One call's hand-off, always under `mutex`; the canceller has a mutex of its own that no
/// running cancel holds.
struct CallState
{
    explicit CallState(ThreadPark& p) : park(p) {}

    ThreadPark& park;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr error;
    QEventLoop* loop = nullptr; // the waiting thread's event loop, while it runs one

    QString source; // what the current unit runs on, when a command has units (CommandCall)
    QString waitingFor;
    int boundSeconds = 0;
    Clock::time_point since = Clock::now();
    bool boundPassed = false;
    Clock::time_point passedAt;
    bool inDoubt = false;
    bool over = false; // the wait ended without the answer: no unit starts afresh

    std::mutex cancelMutex;
    std::condition_variable cancelEnded;
    std::function<void()> canceller;
    int cancelsRunning = 0;
    bool cancelStarted = false; // since the first canceller set after the last clear
    bool armed = false;         // a canceller was set since the last clear
};
