/*
 * Shows a short message pill built from QML and keeps at most one as the current notice. Showing
 * drops the current pill, creates the next from the options and hands it to the popup holder with
 * the duration. The holder's change callback is passed on as currentChanged.
 */
#include "core/widgets/top_pill_notice.h"

#include "core/widgets/popup_factory.h"

#include <QQmlComponent>
#include <QQuickItem>

namespace tembrel {

TopPillNotice::TopPillNotice(QObject *parent) : QObject(parent), _current(this, [this] { Q_EMIT currentChanged(); })
{
}

void TopPillNotice::setDurationMs(int durationMs)
{
    if (durationMs == _durationMs)
        return;
    // Read when a pill is shown, so the new duration counts from the next show() on.
    _durationMs = durationMs;
    Q_EMIT durationMsChanged();
}

void TopPillNotice::dismiss()
{
    _current.dismiss();
}

QObject *TopPillNotice::show(QQuickItem *context, const QString &message, bool success, const QVariantMap &options)
{
    // Comes before the creation, so the old pill is dismissed even when no new one can be made.
    _current.dismiss();
    auto *overlay = options.value(QStringLiteral("overlayOverride")).value<QQuickItem *>();
    QObject *pill = createPopup(_component, overlay != nullptr ? overlay : context, this, QStringLiteral("TopPill.qml"),
                                {{QStringLiteral("message"), message},
                                 {QStringLiteral("success"), success},
                                 {QStringLiteral("error"), options.value(QStringLiteral("error")).toBool()},
                                 {QStringLiteral("detail"), options.value(QStringLiteral("detail")).toString()},
                                 {QStringLiteral("safeTop"), options.value(QStringLiteral("topInset")).toReal()}});
    if (pill == nullptr)
        return nullptr;
    _current.show(pill, _durationMs);
    return pill;
}

} // namespace tembrel
