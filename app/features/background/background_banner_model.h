#pragma once

#include "core/services/background/background_setup.h"
#include "platform/async/subscription.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tembrel {

class ProviderContainer;

// What the background banner watches: the platform's readiness to work in the background, loaded once the
// banner is first built. Nothing needs setting up on this desktop, so the banner shows nothing for any status.
class BackgroundBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows the banner")
    Q_PROPERTY(bool loaded READ loaded NOTIFY statusChanged)

public:
    explicit BackgroundBannerModel(ProviderContainer &container, QObject *parent = nullptr);

    // A loading or failed status counts as none.
    const std::optional<BackgroundStatus> &status() const { return m_status; }
    bool loaded() const { return m_status.has_value(); }

Q_SIGNALS:
    void statusChanged();

private:
    std::optional<BackgroundStatus> m_status;
    Subscription m_subscription;
};

} // namespace tembrel
