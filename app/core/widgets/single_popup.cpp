/*
 * Keeps at most one popup current, replacing it on show() and removing it on dismiss() or timeout.
 */
#include "core/widgets/single_popup.h"

#include <QTimer>

namespace tembrel {

void SinglePopup::show(QObject *popup, int durationMs)
{
    if (_current)
        _current->deleteLater();
    _current = popup;
    auto *timer = new QTimer(popup);
    timer->setSingleShot(true);
    // The timer is the popup's child and dies with it; comparing with _current stops a replaced
    // popup's late timeout.
    QObject::connect(timer, &QTimer::timeout, _owner, [this, shown = QPointer<QObject>(popup)] {
        if (shown && _current == shown)
            dismiss();
    });
    timer->start(durationMs);
    QMetaObject::invokeMethod(popup, "open");
    tell();
}

void SinglePopup::dismiss()
{
    if (!_current)
        return;
    _current->deleteLater();
    _current = nullptr;
    tell();
}

} // namespace tembrel
