#pragma once

#include "platform/time/timestamp.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tembrel {

// A running timer of the queue; destroying it stops it.
class QueueTimer
{
public:
    virtual ~QueueTimer() = default;
    // False once a one-shot timer has fired.
    virtual bool isActive() const = 0;
};

// The time and the timers the queue runs on: the event loop's by default, driven by hand in tests.
struct QueueClock
{
    using TimerStarter = std::function<std::unique_ptr<QueueTimer>(std::chrono::milliseconds interval, bool repeating,
                                                                   std::function<void()> onTimeout)>;

    std::function<Timestamp()> now = &Timestamp::now;
    TimerStarter startTimer = &startEventLoopTimer;

    // A QTimer on the current thread's event loop; what `onTimeout` throws is logged.
    static std::unique_ptr<QueueTimer> startEventLoopTimer(std::chrono::milliseconds interval, bool repeating,
                                                           std::function<void()> onTimeout);
};

} // namespace tembrel
