#pragma once

#include "tests/support/run_task.h"

#include <exception>

namespace tembrel::test {

// Runs a task that is expected to fail and returns its failure (null when it succeeded), so a test can look at
// the exception; runTask alone cannot carry one out of the event loop.
template <typename T>
std::exception_ptr runTaskFailure(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    // A task cannot hold an exception_ptr as its value (it keeps its own failure in the same slot).
    struct Outcome
    {
        std::exception_ptr failure;
    };
    auto catching = [](QCoro::Task<T> inner) -> QCoro::Task<Outcome> {
        try {
            co_await std::move(inner);
        } catch (...) {
            co_return Outcome{std::current_exception()};
        }
        co_return Outcome{};
    };
    return runTask(catching(std::move(task)), timeout).failure;
}

// The failure of the task as the expected exception type; fails the test when it ends otherwise.
template <typename E, typename T>
std::optional<E> runTaskExpecting(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const std::exception_ptr failure = runTaskFailure(std::move(task), timeout);
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E &expected) {
        return expected;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tembrel::test
