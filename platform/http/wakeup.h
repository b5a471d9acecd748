#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <utility>

namespace tembrel::detail {

// One waiting coroutine, resumed in a later turn of the event loop when woken. The waiter re-checks its condition
// after waking (through state it keeps alive itself), so a wake with nothing changed is harmless.
class Wakeup
{
public:
    Wakeup() = default;
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;
    ~Wakeup() { wake(); }

    struct Awaiter
    {
        Wakeup *wakeup;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { wakeup->m_waiter = waiting; }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{this}; }
    bool hasWaiter() const { return static_cast<bool>(m_waiter); }

    void wake()
    {
        if (auto waiting = std::exchange(m_waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        }
    }

private:
    std::coroutine_handle<> m_waiter;
};

} // namespace tembrel::detail
