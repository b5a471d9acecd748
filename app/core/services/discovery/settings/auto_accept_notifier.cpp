/*
 * Holds the auto-accept switch: the constructor reads its first value from the settings store and
 * setEnabled() writes changes back.
 */
#include "core/services/discovery/settings/auto_accept_notifier.h"

#include "core/utils/store_providers.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

namespace {

const QString autoAcceptKey = QStringLiteral("tembrel.auto_accept_trusted");

bool storedOrOn(const SettingsStore &settings)
{
    try {
        return settings.getBool(autoAcceptKey).value_or(true);
    } catch (const SettingKindError &error) {
        logLine(QStringLiteral("discovery"),
                QStringLiteral("stored auto-accept switch ignored: %1").arg(errorText(error)));
        return true;
    }
}

} // namespace

// The base class is initialised first, so storedOrOn() reads through settings before the member
// takes it by move.
AutoAcceptNotifier::AutoAcceptNotifier(std::shared_ptr<SettingsStore> settings)
    : StateNotifier(storedOrOn(*settings)), m_settings(std::move(settings))
{
}

// Not a coroutine: the state changes during the call, and the caller gets the store's own task to
// await.
QCoro::Task<> AutoAcceptNotifier::setEnabled(bool enabled)
{
    setState(enabled);
    return m_settings->setBool(autoAcceptKey, enabled);
}

const StateNotifierProvider<AutoAcceptNotifier> autoAcceptTrustedProvider(
    [](const Ref &ref) { return std::make_shared<AutoAcceptNotifier>(ref.read(settingsStoreProvider)); },
    QStringLiteral("autoAcceptTrusted"));

} // namespace tembrel
