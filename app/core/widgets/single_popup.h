#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace tembrel {

// The one popup of a kind shown now (a pill, a snack bar): showing another removes it at once, and each goes by
// itself after its own duration, so an older one's timer never removes a newer one. `owner` outlives the timers;
// `changed` is told whenever the current one changes.
class SinglePopup
{
public:
    explicit SinglePopup(QObject *owner, std::function<void()> changed = {})
        : _owner(owner), _changed(std::move(changed))
    {
    }

    QObject *current() const { return _current; }
    // Makes `popup` the current one, opens it and removes it after `durationMs` unless it was replaced.
    void show(QObject *popup, int durationMs);
    // Removes the current one, if any.
    void dismiss();

private:
    void tell() const
    {
        if (_changed)
            _changed();
    }

    QObject *_owner;
    std::function<void()> _changed;
    QPointer<QObject> _current;
};

} // namespace tembrel
