#pragma once

#include "platform/async/guard.h"
#include "platform/async/subscription.h"
#include "platform/providers/provider_key.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tembrel {

class ProviderContainer;
class Ref;

namespace detail {

using DisposeAction = std::variant<std::function<void()>, std::function<QCoro::Task<>()>>;

// The container's holder of one provider: its current value, its listeners, what it watches and what watches
// it, and the disposal actions of its current build. Each build has a generation; a Ref of an older generation
// is stale. QObject so that asynchronous completions can check with QPointer that the holder still exists.
class ElementBase : public QObject
{
public:
    ElementBase(ProviderContainer &container, ProviderKey key, QString name);
    ~ElementBase() override;

    ProviderContainer &container() const { return m_container; }
    const ProviderKey &key() const { return m_key; }
    QString describe() const;

    quint64 generation() const { return m_generation; }
    bool isDirty() const { return m_dirty; }
    bool isBuilding() const { return m_building; }
    virtual bool holdsValue() const = 0;
    void markDirty();

    // Runs the builder for a new generation.
    void build();
    // Ends the current generation: stale Refs, cancelled listens, no watched edges. Returns the disposal
    // actions of the build in the order they are to run (last registered first).
    std::vector<DisposeAction> tearDown();

    void addDisposeAction(DisposeAction action) { m_disposeActions.push_back(std::move(action)); }
    void keepSubscription(Subscription subscription) { m_subscriptions.push_back(std::move(subscription)); }
    void watch(ElementBase &dependency);
    std::vector<QPointer<ElementBase>> watched() const { return m_watched; }

protected:
    virtual void buildValue(const Ref &ref) = 0;
    // Lets go of what the build holds besides its value (a stream subscription, a notifier listener).
    virtual void releaseBuild() {}
    // Called after every new value: watchers must rebuild.
    void valueChanged();

private:
    ProviderContainer &m_container;
    ProviderKey m_key;
    QString m_name;
    quint64 m_generation = 0;
    bool m_dirty = false;
    bool m_building = false;
    std::vector<DisposeAction> m_disposeActions;
    std::vector<Subscription> m_subscriptions;
    std::vector<QPointer<ElementBase>> m_watched;
    std::vector<QPointer<ElementBase>> m_watchers;
};

// An element whose value has type V, with the listeners of that value.
template <typename V> class ValueElement : public ElementBase
{
public:
    using Listener = std::function<void(const std::optional<V> &previous, const V &next)>;

    using ElementBase::ElementBase;
    ~ValueElement() override
    {
        for (const auto &slot : std::exchange(*m_listeners, {}))
            if (slot->active && slot->onGone)
                slot->onGone();
    }

    const V &value() const { return *m_value; }
    bool holdsValue() const override { return m_value.has_value(); }

    // `onGone` runs when the element goes away with the container while the subscription is still active.
    Subscription addListener(Listener listener, std::function<void()> onGone = {})
    {
        auto slot = std::make_shared<Slot>(Slot{std::move(listener), std::move(onGone), true});
        m_listeners->push_back(slot);
        std::weak_ptr<Listeners> weakList = m_listeners;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakList, weakSlot] {
            auto slot = weakSlot.lock();
            if (!slot)
                return;
            slot->active = false;
            if (auto list = weakList.lock())
                std::erase(*list, slot);
        });
    }

protected:
    // Sets the value and tells listeners (synchronously) and watchers (which rebuild later).
    void setValue(V next)
    {
        std::optional<V> previous = std::exchange(m_value, std::move(next));
        const V current = *m_value;
        for (const auto &slot : Listeners(*m_listeners))
            if (slot->active)
                guard(QStringLiteral("providers"), [&] { slot->listener(previous, current); });
        valueChanged();
    }

private:
    struct Slot
    {
        Listener listener;
        std::function<void()> onGone;
        bool active;
    };
    using Listeners = std::vector<std::shared_ptr<Slot>>;

    std::optional<V> m_value;
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
};

} // namespace detail
} // namespace tembrel
