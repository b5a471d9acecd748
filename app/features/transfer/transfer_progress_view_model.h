#pragma once

#include "core/routing/page_view_model.h"
#include "core/routing/screen_navigation.h"
#include "core/utils/speed_unit.h"
#include "platform/async/subscription.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tembrel {

struct TransferProgress;

// The transfer progress sheet: the latest inbound progress event of any session, with the sheet's own pause
// flag. Neither pause nor cancel reaches the engine: pause only shows dashes for speed and time, cancel leaves
// the sheet. Event-loop thread only.
class TransferProgressViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString bytesText READ bytesText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString speedText READ speedText NOTIFY changed)
    Q_PROPERTY(QString etaText READ etaText NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)

public:
    TransferProgressViewModel(PageContext context, std::shared_ptr<ScreenNavigation> navigation,
                              QObject *parent = nullptr);
    ~TransferProgressViewModel() override;

    QString label() const;
    QString bytesText() const;
    // done / total within 0 to 1; 0 for a total of 0 or less.
    double progress() const;
    bool active() const { return m_doneBytes > 0; }
    QString speedText() const;
    // Minutes and two-digit seconds ("62:05"), or "—" while paused, without speed, with nothing left or with more
    // than seven days left.
    QString etaText() const;
    bool paused() const { return m_paused; }

    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    void apply(const TransferProgress &event);

    std::shared_ptr<ScreenNavigation> m_navigation;
    Subscription m_progressSub;
    Subscription m_unitSub;
    SpeedUnit m_unit = SpeedUnit::mbps;
    bool m_paused = false;
    bool m_preparing = false;
    bool m_hasEvent = false;
    qint64 m_doneBytes = 0;
    qint64 m_totalBytes = 1;
    double m_bytesPerSecond = 0;
};

} // namespace tembrel
