#pragma once

#include "platform/async/completer.h"
#include "platform/errors/state_error.h"
#include "platform/providers/providers.h"

#include <QObject>

#include <concepts>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tembrel {

template <typename V>
concept AsyncValueType = std::same_as<V, AsyncValue<typename V::ValueType>>;

// Owns every provider's value for the life of the application (or of a test). A provider is made on its first
// read and kept; values are told to listeners synchronously as they change, while providers that watch a
// changed value rebuild in a later turn (or at once when read first). invalidate() rebuilds a provider; a
// future provider keeps its previous value while it reloads. dispose() ends providers in the reverse order in
// which they finished being made, so a provider ends before the providers it was made from, and runs each one's
// disposal actions. Overrides given at construction replace builders (tests). Event-loop thread only.
class ProviderContainer : public QObject
{
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {}, QObject *parent = nullptr);
    // Disposes what dispose() has not; asynchronous disposal actions are started but not waited for.
    ~ProviderContainer() override;

    template <typename P> typename P::Value read(const P &provider) { return obtain(provider).value(); }

    template <typename N> std::shared_ptr<N> notifier(const StateNotifierProvider<N> &provider)
    {
        return obtain(provider).notifier();
    }

    // Calls `callback(next)` or `callback(previous, next)` for every new value until the subscription ends.
    template <typename P, typename F> Subscription listen(const P &provider, F callback, Fire fire = Fire::OnChange)
    {
        using V = typename P::Value;
        auto &element = obtain(provider);
        auto listener = adapt<V>(std::move(callback));
        auto subscription = element.addListener(listener);
        if (fire == Fire::Immediately)
            listener(std::nullopt, element.value());
        return subscription;
    }

    // The value of a provider of AsyncValue once it is not loading; its error is thrown. Fails with StateError
    // when the container is disposed first.
    template <typename P>
    requires AsyncValueType<typename P::Value> QCoro::Task<typename P::Value::ValueType> whenReady(P provider)
    {
        using V = typename P::Value;
        auto &element = obtain(provider);
        V state = element.value();
        if (state.isLoading()) {
            Completer<V> ready;
            Subscription subscription = element.addListener(
                [&ready](const std::optional<V> &, const V &next) {
                    if (!next.isLoading())
                        ready.complete(next);
                },
                [&ready] { ready.fail(StateError(QStringLiteral("the provider container was disposed"))); });
            state = co_await ready.future();
        }
        if (state.hasError())
            std::rethrow_exception(state.error());
        co_return state.value();
    }

    template <typename P> void invalidate(const P &provider)
    {
        if (auto *element = find(provider.key()))
            element->markDirty();
    }

    template <typename P> bool exists(const P &provider) const { return m_elements.contains(provider.key()); }

    // Ends every provider, last made first, waiting for asynchronous disposal actions one after another. A
    // failing action is logged and the others still run. Reads after this throw StateError.
    QCoro::Task<> dispose();
    bool isDisposed() const { return m_disposed; }

private:
    friend class Ref;
    friend class detail::ElementBase;

    template <typename V, typename F> static typename detail::ValueElement<V>::Listener adapt(F callback)
    {
        if constexpr (std::is_invocable_v<F &, const std::optional<V> &, const V &>)
            return callback;
        else
            return [callback](const std::optional<V> &, const V &next) mutable { callback(next); };
    }

    template <typename P> typename P::Element &obtain(const P &provider)
    {
        using E = typename P::Element;
        checkOpen();
        if (auto *existing = find(provider.key())) {
            refresh(*existing);
            return static_cast<E &>(*existing);
        }
        auto builder = provider.builder();
        if (const ProviderOverride *replacement = overrideFor(provider.key()))
            builder = *std::static_pointer_cast<const typename P::Builder>(builderOf(*replacement, provider.key()));
        auto element = std::make_unique<E>(*this, provider.key(), provider.name(), std::move(builder));
        E &created = *element;
        adopt(std::move(element));
        return created;
    }

    detail::ElementBase *find(const detail::ProviderKey &key) const;
    const ProviderOverride *overrideFor(const detail::ProviderKey &key) const;
    static std::shared_ptr<const void> builderOf(const ProviderOverride &replacement, const detail::ProviderKey &key);
    void checkOpen() const;
    void adopt(std::unique_ptr<detail::ElementBase> element);
    void refresh(detail::ElementBase &element);
    void rebuild(detail::ElementBase &element);
    void scheduleFlush();
    void flush();
    static void runNow(std::vector<detail::DisposeAction> actions);

    std::vector<ProviderOverride> m_overrides;
    std::unordered_map<detail::ProviderKey, std::unique_ptr<detail::ElementBase>, detail::ProviderKeyHash> m_elements;
    std::vector<detail::ElementBase *> m_creationOrder;
    bool m_flushScheduled = false;
    bool m_disposed = false;
};

// Ref's templates need the container.

template <typename P> typename P::Value Ref::read(const P &provider) const
{
    return current().container().read(provider);
}

template <typename P> typename P::Value Ref::watch(const P &provider) const
{
    detail::ElementBase &self = current();
    auto &dependency = self.container().obtain(provider);
    self.watch(dependency);
    return dependency.value();
}

template <typename P, typename F> void Ref::listen(const P &provider, F callback, Fire fire) const
{
    detail::ElementBase &self = current();
    self.keepSubscription(self.container().listen(provider, std::move(callback), fire));
}

template <typename N> std::shared_ptr<N> Ref::notifier(const StateNotifierProvider<N> &provider) const
{
    return current().container().notifier(provider);
}

template <typename P> void Ref::invalidate(const P &provider) const
{
    current().container().invalidate(provider);
}

} // namespace tembrel
