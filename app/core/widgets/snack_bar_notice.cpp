/*
 * Creates a snack bar popup and hands it to SinglePopup, which opens it and times its removal.
 */
#include "core/widgets/snack_bar_notice.h"

#include "core/widgets/popup_factory.h"

#include <QQmlComponent>
#include <QQuickItem>

namespace tembrel {

SnackBarNotice::SnackBarNotice(QObject *parent) : QObject(parent), _current(this)
{
}

void SnackBarNotice::dismiss()
{
    _current.dismiss();
}

QObject *SnackBarNotice::show(QQuickItem *context, const QString &message, qreal bottomGap)
{
    // Dismissed before the new bar is created, so the old one goes even when creation fails and
    // null is returned.
    _current.dismiss();
    QObject *bar = createPopup(_component, context, this, QStringLiteral("SnackBar.qml"),
                               {{QStringLiteral("message"), message}, {QStringLiteral("bottomGap"), bottomGap}});
    if (bar == nullptr)
        return nullptr;
    _current.show(bar, _durationMs);
    return bar;
}

} // namespace tembrel
