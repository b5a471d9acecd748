#include "core/widgets/top_pill_notice.h"

#include "core/widgets/popup_factory.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QTimer>

namespace tembrel {

TopPillNotice::TopPillNotice(QObject *parent) : QObject(parent)
{
}

void TopPillNotice::setDurationMs(int durationMs)
{
    if (durationMs == _durationMs)
        return;
    _durationMs = durationMs;
    Q_EMIT durationMsChanged();
}

void TopPillNotice::dismiss()
{
    if (!_current)
        return;
    _current->deleteLater();
    _current = nullptr;
    Q_EMIT currentChanged();
}

QObject *TopPillNotice::show(QQuickItem *context, const QString &message, bool success, const QVariantMap &options)
{
    dismiss();
    auto *overlay = options.value(QStringLiteral("overlayOverride")).value<QQuickItem *>();
    QObject *pill = createPopup(_component, overlay != nullptr ? overlay : context, this, QStringLiteral("TopPill.qml"),
                                {{QStringLiteral("message"), message},
                                 {QStringLiteral("success"), success},
                                 {QStringLiteral("error"), options.value(QStringLiteral("error")).toBool()},
                                 {QStringLiteral("detail"), options.value(QStringLiteral("detail")).toString()}});
    if (pill == nullptr)
        return nullptr;
    _current = pill;
    auto *timer = new QTimer(pill);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, guard = QPointer<QObject>(pill)] {
        if (guard && _current == guard)
            dismiss();
    });
    timer->start(_durationMs);
    QMetaObject::invokeMethod(pill, "open");
    Q_EMIT currentChanged();
    return pill;
}

} // namespace tembrel
