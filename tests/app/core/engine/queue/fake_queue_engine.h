#pragma once

#include "core/engine/queue/queue_clock.h"
#include "core/engine/queue/queue_sources.h"

#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace tembrel::test {

// The queue's timers, fired by hand, and a clock that moves only when told.
class FakeQueueClock
{
public:
    // Shared between the list below and the queue's handle: the record outlives the handle, so a
    // test can still see that a timer was stopped.
    struct Timer
    {
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> onTimeout;
        bool active = true;
    };

    // Firing timers does not move this; a test that needs a later time assigns it.
    Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    std::vector<std::shared_ptr<Timer>> timers;

    QueueClock clock()
    {
        return QueueClock{.now = [this] { return now; },
                          .startTimer = [this](std::chrono::milliseconds interval, bool repeating,
                                               std::function<void()> onTimeout) -> std::unique_ptr<QueueTimer> {
                              auto timer = std::make_shared<Timer>(Timer{interval, repeating, std::move(onTimeout)});
                              timers.push_back(timer);
                              return std::make_unique<Handle>(timer);
                          }};
    }

    // Gives a copy of the list, so a callback may start timers, and so grow the vector, while the
    // caller is still looping over the result.
    std::vector<std::shared_ptr<Timer>> active(bool repeating) const
    {
        std::vector<std::shared_ptr<Timer>> out;
        for (const auto &timer : timers)
            if (timer->active && timer->repeating == repeating)
                out.push_back(timer);
        return out;
    }
    // One tick of the refresh timer.
    void tick()
    {
        for (const auto &timer : active(true))
            timer->onTimeout();
    }
    // The coalescing timers run out.
    void expireOneShots()
    {
        for (const auto &timer : active(false)) {
            // Cleared before the callback, so that code asking isActive() inside it sees a timer
            // that has run out and can start the next one.
            timer->active = false;
            timer->onTimeout();
        }
    }

private:
    struct Handle final : QueueTimer
    {
        explicit Handle(std::shared_ptr<Timer> timer) : timer(std::move(timer)) {}
        // Dropping the handle is how the queue stops a timer; its record stays in the list,
        // inactive.
        ~Handle() override { timer->active = false; }
        bool isActive() const override { return timer->active; }
        std::shared_ptr<Timer> timer;
    };
};

// The engine as the queue sees it: streams the test publishes on, and sessions and history it sets.
struct FakeQueueEngine
{
    BroadcastStream<TransferProgress> progress;
    BroadcastStream<FileCompleted> fileCompleted;
    BroadcastStream<TransferCompleted> completed;
    BroadcastStream<TransferFailed> failed;
    BroadcastStream<TransferRequest> incoming;
    BroadcastStream<TransferSendStarted> sendStarted;
    BroadcastStream<TransferSendProgress> sendProgress;
    BroadcastStream<TransferSendCompleted> sendCompleted;
    BroadcastStream<TransferSendFailed> sendFailed;
    QList<std::shared_ptr<ReceiveSession>> sessions;
    QList<TransferHistoryEntry> history;
    int historyClears = 0;

    // Sessions and history are read through functions at the moment of the call, so a test may
    // replace the lists at any time without publishing an event.
    QueueSources sources()
    {
        return QueueSources{.progress = progress.stream(),
                            .fileCompleted = fileCompleted.stream(),
                            .completed = completed.stream(),
                            .failed = failed.stream(),
                            .incoming = incoming.stream(),
                            .sendStarted = sendStarted.stream(),
                            .sendProgress = sendProgress.stream(),
                            .sendCompleted = sendCompleted.stream(),
                            .sendFailed = sendFailed.stream(),
                            .activeSessions = [this] { return sessions; },
                            .history = [this] { return history; },
                            .clearHistory =
                                [this] {
                                    history.clear();
                                    ++historyClears;
                                }};
    }
};

} // namespace tembrel::test
