#pragma once

#include "platform/async/broadcast_stream.h"
#include "platform/providers/provider_element.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>

namespace tembrel {

// When a listener is first called: only on changes, or also at once with the current value.
enum class Fire { OnChange, Immediately };

template <typename N> class StateNotifierProvider;

// What a provider's builder gets: access to other providers on behalf of this provider's current build. A Ref
// may be kept and used after a co_await; once its provider has been rebuilt or disposed every use throws
// StateError, so check isCurrent() after suspending.
class Ref
{
public:
    explicit Ref(detail::ElementBase &element) : m_element(&element), m_generation(element.generation()) {}

    bool isCurrent() const;

    // The provider's value, creating it when needed.
    template <typename P> typename P::Value read(const P &provider) const;
    // As read, and this provider is rebuilt (in a later turn, or at its next read) whenever that value changes.
    template <typename P> typename P::Value watch(const P &provider) const;
    // `callback(next)` or `callback(previous, next)` for every new value, until this provider's build ends.
    template <typename P, typename F> void listen(const P &provider, F callback, Fire fire = Fire::OnChange) const;
    template <typename N> std::shared_ptr<N> notifier(const StateNotifierProvider<N> &provider) const;
    // Subscribes to a stream until this provider's build ends; events arrive as the stream delivers them.
    template <typename T, typename F> void subscribe(const EventStream<T> &stream, F onEvent) const
    {
        detail::ElementBase &self = current();
        self.keepSubscription(stream.subscribe(&self, std::move(onEvent)));
    }
    template <typename P> void invalidate(const P &provider) const;
    void invalidateSelf() const;

    // Disposal actions of this build: they run, last registered first, when the provider is rebuilt or the
    // container is disposed. The container's dispose() waits for asynchronous ones; a rebuild does not.
    void onDispose(std::function<void()> action) const;
    void onDisposeAsync(std::function<QCoro::Task<>()> action) const;

private:
    detail::ElementBase &current() const;

    QPointer<detail::ElementBase> m_element;
    quint64 m_generation;
};

} // namespace tembrel
