#include "core/widgets/snack_bar_notice.h"

#include "core/widgets/popup_factory.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>

namespace tembrel {

SnackBarNotice::SnackBarNotice(QObject *parent) : QObject(parent)
{
}

void SnackBarNotice::dismiss()
{
    if (_current)
        _current->deleteLater();
    _current = nullptr;
}

QObject *SnackBarNotice::show(QQuickItem *context, const QString &message, qreal bottomGap)
{
    dismiss();
    QObject *bar = createPopup(_component, context, this, QStringLiteral("SnackBar.qml"),
                               {{QStringLiteral("message"), message}, {QStringLiteral("bottomGap"), bottomGap}});
    if (bar == nullptr)
        return nullptr;
    _current = bar;
    auto *timer = new QTimer(bar);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, shown = QPointer<QObject>(bar)] {
        if (shown && _current == shown)
            dismiss();
    });
    timer->start(_durationMs);
    QMetaObject::invokeMethod(bar, "open");
    return bar;
}

} // namespace tembrel
