/*
 * Copies the background setup provider's status into the model on each update and signals QML.
 */
#include "features/background/background_banner_model.h"

#include "platform/providers/provider_container.h"

namespace tembrel {

BackgroundBannerModel::BackgroundBannerModel(ProviderContainer &container, QObject *parent) : QObject(parent)
{
    m_subscription = container.listen(
        backgroundSetupProvider,
        [this](const AsyncValue<BackgroundStatus> &status) {
            // An error takes precedence over any value the status still carries, so loaded becomes
            // false.
            const BackgroundStatus *loaded = status.hasError() ? nullptr : status.valueOrNull();
            m_status = loaded ? std::optional<BackgroundStatus>(*loaded) : std::nullopt;
            Q_EMIT statusChanged();
        },
        Fire::Immediately);
}

} // namespace tembrel
