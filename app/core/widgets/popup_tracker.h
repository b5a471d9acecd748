#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tembrel {

// The one process-wide count of open dialogs, sheets and menus. Every popup of the shared popup base reports
// its opening and closing here; automatic navigation holds back while the count is 1 or more.
class PopupTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int openPopupCount READ openPopupCount NOTIFY openPopupCountChanged)

public:
    static PopupTracker *instance();
    static PopupTracker *create(QQmlEngine *, QJSEngine *);

    int openPopupCount() const { return _count; }
    Q_INVOKABLE void popupOpened();
    // Never goes below zero: closing a popup that was never counted leaves the count alone.
    Q_INVOKABLE void popupClosed();

Q_SIGNALS:
    void openPopupCountChanged(int count);

private:
    PopupTracker() = default;
    int _count = 0;
};

inline int openPopupCount()
{
    return PopupTracker::instance()->openPopupCount();
}

} // namespace tembrel
