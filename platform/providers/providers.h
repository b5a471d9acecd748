#pragma once

#include "platform/async/broadcast_stream.h"
#include "platform/errors/state_error.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_element.h"
#include "platform/providers/ref.h"
#include "platform/providers/state_notifier.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// Provider descriptors: immutable objects, usually namespace-scope constants, that say how a value is made.
// The container makes each one on first use and keeps it until it is disposed.
//
//   Provider<T>                a value built synchronously (services as std::shared_ptr, plain values, actions)
//   FutureProvider<T>          an AsyncValue<T> from a coroutine; loading until it finishes
//   StreamProvider<T>          an AsyncValue<T> holding the latest event of an EventStream<T>
//   StateNotifierProvider<N>   a StateNotifier subclass; the value is its state (an AsyncValue for loaders)
//   ProviderFamily<P, Arg>     one provider of kind P per argument: family(arg)
//
// Every descriptor can be replaced in a container through overrideWith (tests). For example:
//
//   inline const Provider<std::shared_ptr<Service>> serviceProvider([](const Ref &ref) {
//       auto service = std::make_shared<Service>(ref.read(portProvider));
//       ref.listen(preferencesProvider, [service](const auto &previous, const Preferences &next) { ... });
//       ref.onDisposeAsync([service] { return service->stop(); });
//       return service;
//   });
//   inline const ProviderFamily<Provider<bool>, QString> isTrustedProvider(
//       [](const Ref &ref, const QString &fingerprint) { return ref.watch(trustedProvider).contains(fingerprint); });
//
//   container.read(serviceProvider)->start();
//   container.read(isTrustedProvider(fingerprint));

namespace tembrel {

class ProviderContainer;

// A replacement builder for one provider or a whole family, given to the container at construction.
class ProviderOverride
{
public:
    using MemberBuilder = std::function<std::shared_ptr<const void>(const detail::FamilyArg &)>;

private:
    friend class ProviderContainer;
    template <typename, typename, typename> friend class ProviderBase;
    template <typename, typename> friend class ProviderFamily;

    ProviderOverride(detail::ProviderKey key, std::shared_ptr<const void> builder, MemberBuilder memberBuilder)
        : m_key(std::move(key)), m_builder(std::move(builder)), m_memberBuilder(std::move(memberBuilder))
    {
    }

    detail::ProviderKey m_key;             // the provider, or (without argument) the family
    std::shared_ptr<const void> m_builder; // the descriptor's Builder, for one provider
    MemberBuilder m_memberBuilder;         // makes a member's Builder from its argument, for a whole family
};

// What all descriptors share. `R` is what the builder returns.
template <typename V, typename E, typename R> class ProviderBase
{
public:
    using Value = V;
    using Element = E;
    using Result = R;
    using Builder = std::function<R(const Ref &)>;

    const detail::ProviderKey &key() const { return m_key; }
    const QString &name() const { return m_name; }
    const Builder &builder() const { return m_builder; }

    ProviderOverride overrideWith(Builder builder) const
    {
        return ProviderOverride(m_key, std::make_shared<const Builder>(std::move(builder)), {});
    }

protected:
    ProviderBase(Builder builder, QString name, detail::ProviderKey key)
        : m_key(std::move(key)), m_name(std::move(name)), m_builder(std::move(builder))
    {
    }

private:
    detail::ProviderKey m_key;
    QString m_name;
    Builder m_builder;
};

namespace detail {

template <typename T> class PlainElement final : public ValueElement<T>
{
public:
    using Builder = std::function<T(const Ref &)>;
    PlainElement(ProviderContainer &container, ProviderKey key, QString name, Builder builder)
        : ValueElement<T>(container, std::move(key), std::move(name)), m_builder(std::move(builder))
    {
    }

private:
    void buildValue(const Ref &ref) override { this->setValue(m_builder(ref)); }
    Builder m_builder;
};

template <typename T> class FutureElement final : public ValueElement<AsyncValue<T>>
{
public:
    using Builder = std::function<QCoro::Task<T>(const Ref &)>;
    FutureElement(ProviderContainer &container, ProviderKey key, QString name, Builder builder)
        : ValueElement<AsyncValue<T>>(container, std::move(key), std::move(name)), m_builder(std::move(builder))
    {
    }

private:
    void buildValue(const Ref &ref) override
    {
        this->setValue(this->holdsValue() ? this->value().reloading() : AsyncValue<T>::loading());
        settle(QPointer<FutureElement>(this), this->generation(), m_builder(ref));
    }

    // Publishes the outcome unless the build it belongs to has ended meanwhile.
    static QCoro::Task<> settle(QPointer<FutureElement> self, quint64 generation, QCoro::Task<T> task)
    {
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->generation() != generation)
            co_return;
        self->setValue(failure ? self->value().failed(failure) : AsyncValue<T>::data(std::move(*result)));
    }

    Builder m_builder;
};

template <typename T> class StreamElement final : public ValueElement<AsyncValue<T>>
{
public:
    using Builder = std::function<EventStream<T>(const Ref &)>;
    StreamElement(ProviderContainer &container, ProviderKey key, QString name, Builder builder)
        : ValueElement<AsyncValue<T>>(container, std::move(key), std::move(name)), m_builder(std::move(builder))
    {
    }

private:
    void buildValue(const Ref &ref) override
    {
        this->setValue(this->holdsValue() ? this->value().reloading() : AsyncValue<T>::loading());
        const EventStream<T> stream = m_builder(ref);
        m_subscription = stream.subscribe(this, [this](const T &event) { this->setValue(AsyncValue<T>::data(event)); });
    }
    void releaseBuild() override { m_subscription.cancel(); }

    Builder m_builder;
    Subscription m_subscription;
};

template <typename N> class NotifierElement final : public ValueElement<typename N::State>
{
public:
    using Builder = std::function<std::shared_ptr<N>(const Ref &)>;
    NotifierElement(ProviderContainer &container, ProviderKey key, QString name, Builder builder)
        : ValueElement<typename N::State>(container, std::move(key), std::move(name)), m_builder(std::move(builder))
    {
    }

    const std::shared_ptr<N> &notifier() const { return m_notifier; }

private:
    void buildValue(const Ref &ref) override
    {
        // The previous notifier lives until here, so its disposal actions could still use it.
        m_notifier = m_builder(ref);
        if (!m_notifier)
            throw StateError(QStringLiteral("%1 built no notifier").arg(this->describe()));
        this->setValue(m_notifier->state());
        m_subscription = m_notifier->addListener([this](const typename N::State &state) { this->setValue(state); });
    }
    void releaseBuild() override { m_subscription.cancel(); }

    Builder m_builder;
    std::shared_ptr<N> m_notifier;
    Subscription m_subscription;
};

} // namespace detail

template <typename T> class Provider : public ProviderBase<T, detail::PlainElement<T>, T>
{
    using Base = ProviderBase<T, detail::PlainElement<T>, T>;

public:
    explicit Provider(typename Base::Builder builder, QString name = {})
        : Base(std::move(builder), std::move(name), {detail::ProviderKey::nextId(), nullptr})
    {
    }
    ProviderOverride overrideWithValue(T value) const
    {
        return this->overrideWith([value](const Ref &) { return value; });
    }

private:
    template <typename, typename> friend class ProviderFamily;
    Provider(typename Base::Builder builder, QString name, detail::ProviderKey key)
        : Base(std::move(builder), std::move(name), std::move(key))
    {
    }
};

template <typename T>
class FutureProvider : public ProviderBase<AsyncValue<T>, detail::FutureElement<T>, QCoro::Task<T>>
{
    using Base = ProviderBase<AsyncValue<T>, detail::FutureElement<T>, QCoro::Task<T>>;

public:
    explicit FutureProvider(typename Base::Builder builder, QString name = {})
        : Base(std::move(builder), std::move(name), {detail::ProviderKey::nextId(), nullptr})
    {
    }

private:
    template <typename, typename> friend class ProviderFamily;
    FutureProvider(typename Base::Builder builder, QString name, detail::ProviderKey key)
        : Base(std::move(builder), std::move(name), std::move(key))
    {
    }
};

template <typename T>
class StreamProvider : public ProviderBase<AsyncValue<T>, detail::StreamElement<T>, EventStream<T>>
{
    using Base = ProviderBase<AsyncValue<T>, detail::StreamElement<T>, EventStream<T>>;

public:
    explicit StreamProvider(typename Base::Builder builder, QString name = {})
        : Base(std::move(builder), std::move(name), {detail::ProviderKey::nextId(), nullptr})
    {
    }

private:
    template <typename, typename> friend class ProviderFamily;
    StreamProvider(typename Base::Builder builder, QString name, detail::ProviderKey key)
        : Base(std::move(builder), std::move(name), std::move(key))
    {
    }
};

template <typename N>
class StateNotifierProvider : public ProviderBase<typename N::State, detail::NotifierElement<N>, std::shared_ptr<N>>
{
    using Base = ProviderBase<typename N::State, detail::NotifierElement<N>, std::shared_ptr<N>>;

public:
    using Notifier = N;
    explicit StateNotifierProvider(typename Base::Builder builder, QString name = {})
        : Base(std::move(builder), std::move(name), {detail::ProviderKey::nextId(), nullptr})
    {
    }

private:
    template <typename, typename> friend class ProviderFamily;
    StateNotifierProvider(typename Base::Builder builder, QString name, detail::ProviderKey key)
        : Base(std::move(builder), std::move(name), std::move(key))
    {
    }
};

// One provider of kind P for every argument value; members with equal arguments are the same provider. Arg needs
// == and qHash.
template <typename P, typename Arg> class ProviderFamily
{
public:
    using Builder = std::function<typename P::Result(const Ref &, const Arg &)>;

    explicit ProviderFamily(Builder builder, QString name = {})
        : m_id(detail::ProviderKey::nextId()), m_name(std::move(name)), m_builder(std::move(builder))
    {
    }

    P operator()(const Arg &arg) const
    {
        return P(bind(m_builder, arg), m_name, {m_id, std::make_shared<const detail::TypedFamilyArg<Arg>>(arg)});
    }

    // Replaces the builder of every member.
    ProviderOverride overrideWith(Builder builder) const
    {
        return ProviderOverride({m_id, nullptr}, nullptr,
                                [builder](const detail::FamilyArg &arg) -> std::shared_ptr<const void> {
                                    const Arg &value = static_cast<const detail::TypedFamilyArg<Arg> &>(arg).value;
                                    return std::make_shared<const typename P::Builder>(bind(builder, value));
                                });
    }

private:
    static typename P::Builder bind(const Builder &builder, const Arg &arg)
    {
        return [builder, arg](const Ref &ref) { return builder(ref, arg); };
    }

    quint64 m_id;
    QString m_name;
    Builder m_builder;
};

} // namespace tembrel
