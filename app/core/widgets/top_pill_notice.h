#pragma once

#include "core/widgets/single_popup.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQuickItem;

namespace tembrel {

// The one transient notice at the top of the window. A new notice replaces the shown one at once and lasts its
// own full duration; an older notice's timer never removes a newer one.
class TopPillNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)
    Q_PROPERTY(QObject *current READ current NOTIFY currentChanged)

public:
    static constexpr int kDefaultDurationMs = 3000;

    explicit TopPillNotice(QObject *parent = nullptr);

    int durationMs() const { return _durationMs; }
    void setDurationMs(int durationMs);
    QObject *current() const { return _current.current(); }

    // options: detail (text), error (bool), overlayOverride (the item to show the pill in), topInset (the height
    // at the top of the window the pill keeps clear, such as a bar it must not cover). Returns the pill, or
    // null when the context is in no window, so there is nowhere to show it.
    Q_INVOKABLE QObject *show(QQuickItem *context, const QString &message, bool success = false,
                              const QVariantMap &options = {});
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void durationMsChanged();
    void currentChanged();

private:
    int _durationMs = kDefaultDurationMs;
    SinglePopup _current;
    QQmlComponent *_component = nullptr;
};

} // namespace tembrel
