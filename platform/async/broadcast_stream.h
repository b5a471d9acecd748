#pragma once

#include "platform/async/completer.h"
#include "platform/async/guard.h"
#include "platform/async/subscription.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

namespace detail {

template <typename T> struct StreamState
{
    struct Listener
    {
        QPointer<QObject> context;
        std::function<void(const T &)> onEvent;
        std::function<void()> onClosed;
        bool active = true;
        // Added, not yet delivered: one queued delivery takes every event that arrives before it runs.
        std::vector<std::shared_ptr<const T>> pending;
    };

    QString area;
    bool closed = false;
    std::vector<std::shared_ptr<Listener>> listeners;

    void detach(Listener *listener)
    {
        listener->active = false;
        std::erase_if(listeners, [listener](const auto &l) { return l.get() == listener; });
    }
};

} // namespace detail

// The listening side of a BroadcastStream: cheap to copy, hands out subscriptions.
template <typename T> class EventStream
{
    using State = detail::StreamState<T>;
    using Listener = typename State::Listener;

public:
    // `onEvent` runs in the thread of `context`, in a later turn than the add() that published the event, and
    // only while both the subscription and the context live. What it throws is logged under the stream's area.
    template <typename F> Subscription subscribe(QObject *context, F onEvent) const
    {
        auto listener = std::make_shared<Listener>();
        listener->context = context;
        listener->onEvent = std::move(onEvent);
        return attach(std::move(listener));
    }

    // The next event published after this call, or none once the stream is closed.
    QCoro::Task<std::optional<T>> next() const
    {
        auto state = m_state;
        if (state->closed)
            co_return std::nullopt;
        Completer<std::optional<T>> arrival;
        auto listener = std::make_shared<Listener>();
        listener->context = QCoreApplication::instance();
        Listener *self = listener.get();
        listener->onEvent = [&arrival, self, state](const T &event) {
            state->detach(self);
            arrival.complete(std::optional<T>(event));
        };
        listener->onClosed = [&arrival] { arrival.complete(std::optional<T>()); };
        Subscription subscription = attach(std::move(listener));
        co_return co_await arrival.future();
    }

    bool isClosed() const { return m_state->closed; }

private:
    template <typename> friend class BroadcastStream;
    explicit EventStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    Subscription attach(std::shared_ptr<Listener> listener) const
    {
        if (m_state->closed)
            return {};
        std::weak_ptr<State> weakState = m_state;
        std::weak_ptr<Listener> weakListener = listener;
        m_state->listeners.push_back(std::move(listener));
        return Subscription([weakState, weakListener] {
            auto state = weakState.lock();
            auto listener = weakListener.lock();
            if (state && listener)
                state->detach(listener.get());
        });
    }

    std::shared_ptr<State> m_state;
};

// A stream of events for any number of listeners, owned by its publisher. Each event reaches the listeners
// subscribed when it was added, in a later turn of the event loop (queued), in the order added; events added
// before a listener's delivery has run reach it in that one turn, so a burst costs one wake-up of the loop. Nothing is
// replayed to later subscribers, and nothing is delivered after close(), not even events still queued.
// Destroying the stream closes it. Event-loop thread only.
template <typename T> class BroadcastStream
{
    using State = detail::StreamState<T>;

public:
    // `area` tags the log line of a listener that throws.
    explicit BroadcastStream(QString area = QStringLiteral("async")) : m_state(std::make_shared<State>())
    {
        m_state->area = std::move(area);
    }
    BroadcastStream(const BroadcastStream &) = delete;
    BroadcastStream &operator=(const BroadcastStream &) = delete;
    ~BroadcastStream() { close(); }

    // Publishes an event; ignored once the stream is closed.
    void add(T event)
    {
        if (m_state->closed || m_state->listeners.empty())
            return;
        auto shared = std::make_shared<const T>(std::move(event));
        for (const auto &listener : m_state->listeners) {
            if (!listener->context)
                continue;
            listener->pending.push_back(shared);
            if (listener->pending.size() > 1)
                continue; // the delivery on its way takes this one too
            QMetaObject::invokeMethod(
                listener->context,
                [listener, area = m_state->area] {
                    for (const auto &event : std::exchange(listener->pending, {})) {
                        if (!listener->active)
                            return;
                        guard(area, [&] { listener->onEvent(*event); });
                    }
                },
                Qt::QueuedConnection);
        }
        std::erase_if(m_state->listeners, [](const auto &l) { return !l->context; });
    }

    void close()
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        for (const auto &listener : std::exchange(m_state->listeners, {})) {
            listener->active = false;
            if (listener->onClosed)
                listener->onClosed();
        }
    }

    bool isClosed() const { return m_state->closed; }
    EventStream<T> stream() const { return EventStream<T>(m_state); }

    template <typename F> Subscription subscribe(QObject *context, F onEvent) const
    {
        return stream().subscribe(context, std::move(onEvent));
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace tembrel
