#include "host/engine/win32/posted_events_pump.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QtCore/private/qeventdispatcher_win_p.h>

#include <windows.h>

namespace tembrel::host {
namespace {

// The message Qt 6's Windows event dispatcher posts to its own window to have its posted events delivered
// (WM_QT_SENDPOSTEDEVENTS in qeventdispatcher_win.cpp); messages to that window reach the native event filters
// under this type.
constexpr UINT kSendPostedEvents = WM_USER + 1;
const QByteArray kDispatcherMessage = QByteArrayLiteral("windows_dispatcher_MSG");

// Reaches the dispatcher's own delivery, which its handling of the message runs when nothing else is queued: it
// lets the dispatcher post its next such message, stops its timer, delivers the posted events and, on the GUI
// thread, the window system's events.
struct DispatcherDelivery : QEventDispatcherWin32
{
    using QEventDispatcherWin32::sendPostedEvents;
};

class PostedEventsPump final : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (eventType != kDispatcherMessage || static_cast<const MSG *>(message)->message != kSendPostedEvents)
            return false;
        // Input and painting still go first, as Qt has it: the system hands out posted messages before them, so
        // posted events that keep coming would otherwise hold them back. Qt's timer delivers the events then.
        if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0)
            return false;
        auto *dispatcher = qobject_cast<QEventDispatcherWin32 *>(QAbstractEventDispatcher::instance());
        if (dispatcher == nullptr)
            return false;
        (dispatcher->*&DispatcherDelivery::sendPostedEvents)();
        *result = 0;
        return true;
    }
};

} // namespace

void deliverPostedEventsOnWakeUp()
{
    static PostedEventsPump pump; // lives as long as the application
    QCoreApplication::instance()->installNativeEventFilter(&pump);
}

} // namespace tembrel::host
