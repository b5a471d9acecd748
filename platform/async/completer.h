#pragma once

#include "platform/errors/state_error.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace tembrel {

namespace detail {

template <typename T> struct OneShotState
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::optional<std::variant<Stored, std::exception_ptr>> outcome;
    std::vector<std::coroutine_handle<>> waiters;

    bool settle(std::variant<Stored, std::exception_ptr> result)
    {
        if (outcome)
            return false;
        outcome = std::move(result);
        // Waiters resume in a later turn, never inside the completing call, so its caller's state is settled
        // before any waiting code runs.
        for (auto waiter : std::exchange(waiters, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        return true;
    }

    // Holds a plain pointer: the awaiting coroutine keeps the state alive, and g++ 12 mishandles temporaries
    // with destructors inside co_await expressions.
    struct Awaiter
    {
        OneShotState *state;
        bool await_ready() const noexcept { return state->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) { state->waiters.push_back(waiting); }
        void await_resume() const noexcept {}
    };
};

} // namespace detail

// A value (or failure) that is set once and awaited by any number of coroutines: `future()` gives a task that
// finishes with it. The first complete() or fail() wins; later calls change nothing and return false. Awaiters
// resume in a later turn of the event loop. A completer dropped before it was settled fails its awaiters with
// StateError("completer dropped before completing"), so no coroutine is left waiting forever.
// Event-loop thread only.
template <typename T = void> class Completer
{
    using State = detail::OneShotState<T>;

public:
    Completer() : m_state(std::make_shared<State>()) {}
    Completer(Completer &&) noexcept = default;
    Completer &operator=(Completer &&other) noexcept
    {
        if (this != &other) {
            abandon();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Completer(const Completer &) = delete;
    Completer &operator=(const Completer &) = delete;
    ~Completer() { abandon(); }

    template <typename U = T>
    requires(!std::is_void_v<T> && std::is_convertible_v<U, T>) bool complete(U &&value)
    {
        return m_state->settle(typename State::Stored(std::forward<U>(value)));
    }

    bool complete() requires std::is_void_v<T> { return m_state->settle(std::monostate{}); }

    bool fail(std::exception_ptr error) { return m_state->settle(std::move(error)); }

    template <typename E> bool fail(E error) { return fail(std::make_exception_ptr(std::move(error))); }

    bool isCompleted() const { return m_state && m_state->outcome.has_value(); }

    QCoro::Task<T> future() const { return waitFor(m_state); }

private:
    static QCoro::Task<T> waitFor(std::shared_ptr<State> state)
    {
        co_await typename State::Awaiter{state.get()};
        if (auto *error = std::get_if<std::exception_ptr>(&*state->outcome))
            std::rethrow_exception(*error);
        if constexpr (!std::is_void_v<T>)
            co_return std::get<typename State::Stored>(*state->outcome);
    }

    void abandon()
    {
        if (m_state && !m_state->outcome)
            m_state->settle(std::make_exception_ptr(StateError(QStringLiteral("completer dropped before completing"))));
    }

    std::shared_ptr<State> m_state;
};

} // namespace tembrel
