#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tembrel::test {

// Runs the event loop until the condition holds or the time is up; returns whether it held. The loop runs between
// looks, never a sleep, so servers, timers and sockets on this thread keep going.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs the event loop until it has nothing left to do at once: queued deliveries, deferred deletes, socket reads
// and writes that are ready, finished worker jobs. Waits for nothing that takes time (timers that are not due).
inline void runUntilIdle()
{
    constexpr int kQuietTurns = 3;
    constexpr int kMaxTurns = 100000; // a busy source of events cannot keep a test here for ever
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int quiet = 0, turns = 0; quiet < kQuietTurns && turns < kMaxTurns; ++turns) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
    }
}

} // namespace tembrel::test
