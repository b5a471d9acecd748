#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace tembrel {

// The boundary between the event loop and our code: whatever a callback or a fire-and-forget coroutine throws
// is caught here and logged as "[Tembrel/<area>] uncaught error: <text>"; nothing escapes into Qt.

void logUncaught(const QString &area, const std::exception_ptr &error) noexcept;

// Runs `fn` now, catching and logging anything it throws.
template <typename F> void guard(const QString &area, F &&fn) noexcept
{
    try {
        std::invoke(std::forward<F>(fn));
    } catch (...) {
        logUncaught(area, std::current_exception());
    }
}

// Wraps a callback (for connect, timers, invokeMethod) so that it never throws.
template <typename F> auto guarded(QString area, F fn)
{
    return [area = std::move(area), fn = std::move(fn)](auto &&...args) mutable noexcept {
        guard(area, [&] { std::invoke(fn, std::forward<decltype(args)>(args)...); });
    };
}

// Lets a started coroutine run on by itself; its failure is logged, its result dropped.
void spawn(QString area, QCoro::Task<> task);

template <typename T> void spawn(QString area, QCoro::Task<T> task)
{
    spawn(std::move(area), [](QCoro::Task<T> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task)));
}

} // namespace tembrel
