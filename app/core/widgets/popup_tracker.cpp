#include "core/widgets/popup_tracker.h"

#include <QQmlEngine>

namespace tembrel {

PopupTracker *PopupTracker::instance()
{
    static PopupTracker *tracker = new PopupTracker; // lives for the process, shared by every engine
    return tracker;
}

PopupTracker *PopupTracker::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void PopupTracker::popupOpened()
{
    ++_count;
    Q_EMIT openPopupCountChanged(_count);
}

void PopupTracker::popupClosed()
{
    if (_count == 0)
        return;
    --_count;
    Q_EMIT openPopupCountChanged(_count);
}

} // namespace tembrel
