#pragma once

#include <QString>
#include <QVariantMap>

class QObject;
class QQmlComponent;
class QQuickItem;

namespace tembrel {

// The item popups and notices are parented to: the content item of the context's window, so they outlive the
// view that opened them. Null when the context is in no window.
QQuickItem *popupHostFor(QQuickItem *context);

// Creates one of the module's popups (by its file name) below the host of `context` with the given properties,
// in the context's engine (else the engine of `engineOwner`); the component is loaded once into `cache`. Null when
// there is no host. Popups are created by URL at run time because the pill opens the error dialog, which shows pills:
// naming the types in QML would make them depend on each other.
QObject *createPopup(QQmlComponent *&cache, QQuickItem *context, const QObject *engineOwner, const QString &file,
                     const QVariantMap &properties);

} // namespace tembrel
