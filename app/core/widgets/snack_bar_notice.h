#pragma once

#include "core/widgets/single_popup.h"

#include <QObject>

class QQmlComponent;
class QQuickItem;

namespace tembrel {

// The one snack bar at the bottom of the window: a short text that goes by itself. Showing one hides the one
// shown; an older snack bar's timer never hides a newer one.
class SnackBarNotice : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultDurationMs = 4000;

    explicit SnackBarNotice(QObject *parent = nullptr);

    void setDurationMs(int durationMs) { _durationMs = durationMs; }
    QObject *current() const { return _current.current(); }

    // Shows `message` in the window of `context`, `bottomGap` above the window's bottom edge. Null when the
    // context is in no window.
    QObject *show(QQuickItem *context, const QString &message, qreal bottomGap = 16);
    void dismiss();

private:
    int _durationMs = kDefaultDurationMs;
    SinglePopup _current;
    QQmlComponent *_component = nullptr;
};

} // namespace tembrel
