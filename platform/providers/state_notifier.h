#pragma once

#include "platform/async/guard.h"
#include "platform/async/subscription.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace tembrel {

// Holds one immutable state and tells its listeners, synchronously, every time a new state is set (also when
// it equals the old one). Subclasses add the operations that change it. A listener that throws is logged;
// the others are still told. QObject, so that coroutines of subclasses can guard `this` with QPointer.
template <typename S> class StateNotifier : public QObject
{
public:
    using State = S;

    explicit StateNotifier(S initial, QObject *parent = nullptr) : QObject(parent), m_state(std::move(initial)) {}

    const S &state() const { return m_state; }

    Subscription addListener(std::function<void(const S &)> listener)
    {
        auto slot = std::make_shared<Slot>(Slot{std::move(listener), true});
        m_listeners->push_back(slot);
        std::weak_ptr<Listeners> weakList = m_listeners;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakList, weakSlot] {
            auto list = weakList.lock();
            auto slot = weakSlot.lock();
            if (!slot)
                return;
            slot->active = false;
            if (list)
                std::erase(*list, slot);
        });
    }

protected:
    void setState(S next)
    {
        m_state = std::move(next);
        const S current = m_state; // listeners may set the state again; each call tells its own state
        for (const auto &slot : Listeners(*m_listeners))
            if (slot->active)
                guard(QStringLiteral("providers"), [&] { slot->listener(current); });
    }

private:
    struct Slot
    {
        std::function<void(const S &)> listener;
        bool active;
    };
    using Listeners = std::vector<std::shared_ptr<Slot>>;

    S m_state;
    std::shared_ptr<Listeners> m_listeners = std::make_shared<Listeners>();
};

// A state notifier whose state anyone may set.
template <typename S> class StateHolder : public StateNotifier<S>
{
public:
    using StateNotifier<S>::StateNotifier;
    void set(S next) { this->setState(std::move(next)); }
};

} // namespace tembrel
