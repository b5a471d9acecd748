/*
 * Gives QML engines one common tracker object and passes on each change of the shared count.
 */
#include "core/widgets/popup_tracker.h"

#include <QQmlEngine>

namespace tembrel {

PopupTracker::PopupTracker()
{
    connect(&PopupCount::instance(), &PopupCount::changed, this, &PopupTracker::openPopupCountChanged);
}

PopupTracker *PopupTracker::instance()
{
    static PopupTracker *tracker = new PopupTracker; // lives for the process, shared by every engine
    return tracker;
}

PopupTracker *PopupTracker::create(QQmlEngine *, QJSEngine *)
{
    // An engine would otherwise own the singleton and delete it on its own way out.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

} // namespace tembrel
