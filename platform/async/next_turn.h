#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace tembrel {

// Awaiter that resumes the coroutine in a later turn of the event loop, after the events already queued.
struct NextTurn
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// co_await nextTurn(): give the loop one turn.
inline NextTurn nextTurn()
{
    return {};
}

} // namespace tembrel
