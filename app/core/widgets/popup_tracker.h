#pragma once

#include "core/widgets/popup_count.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tembrel {

// The shared count of open dialogs, sheets and menus for QML. Every popup of the shared popup base, and every
// menu through its own wrapper, reports its opening and closing here; automatic navigation holds back while
// the count is 1 or more.
class PopupTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int openPopupCount READ openPopupCount NOTIFY openPopupCountChanged)

public:
    static PopupTracker *instance();
    static PopupTracker *create(QQmlEngine *, QJSEngine *);

    int openPopupCount() const { return PopupCount::instance().value(); }
    Q_INVOKABLE void popupOpened() { PopupCount::instance().opened(); }
    // Never goes below zero: closing a popup that was never counted leaves the count alone.
    Q_INVOKABLE void popupClosed() { PopupCount::instance().closed(); }

Q_SIGNALS:
    void openPopupCountChanged(int count);

private:
    PopupTracker();
};

} // namespace tembrel
