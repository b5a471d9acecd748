#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace tembrel::test {

// Runs the event loop until the task finishes and returns its result; an exception from the task is rethrown
// here. A task that has not finished within the time-out ends the test process: a hang is a failure, and
// unwinding would leave the coroutine pointing at a dead frame.
template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool finished = false;
    auto driver = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto running = driver();
    if (!finished) {
        QTimer::singleShot(timeout, &loop, [] {
            std::fputs("runTask: time-out waiting for a coroutine\n", stderr);
            std::abort();
        });
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runTask(wrapped(std::move(task)), timeout);
}

// Spins the event loop for the given time, so queued deliveries and timers get their turn.
inline void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tembrel::test
