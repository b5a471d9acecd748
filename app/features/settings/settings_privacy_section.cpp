/*
 * Answers the privacy group's questions from three providers and sends its edits back to two of
 * them. The trusted list is only counted here, never changed. An edit reaches the getters through
 * the provider, not through a copy kept by these methods, and the constructor follows the same
 * providers.
 */
#include "features/settings/settings_privacy_section.h"

#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"

namespace tembrel {

SettingsPrivacySection::SettingsPrivacySection(ProviderContainer &container, QObject *parent)
    : SettingsSection(container, parent)
{
    follow(trustedDevicesProvider);
    // Consent and the trusted limit come from one preferences record, so following it once covers
    // both.
    follow(transferPreferencesProvider);
    follow(autoAcceptTrustedProvider);
}

int SettingsPrivacySection::trustedCount() const
{
    return int(m_container.read(trustedDevicesProvider).size());
}

int SettingsPrivacySection::maxTrustedDevices() const
{
    return m_container.read(transferPreferencesProvider).maxTrustedDevices;
}

bool SettingsPrivacySection::requireConsent() const
{
    return m_container.read(transferPreferencesProvider).requireConsent;
}

bool SettingsPrivacySection::autoAccept() const
{
    return m_container.read(autoAcceptTrustedProvider);
}

void SettingsPrivacySection::setMaxTrustedDevices(int count)
{
    // A control that reports the limit already stored causes no write; moving from 10 to 12 does.
    if (count != maxTrustedDevices())
        write(m_container.notifier(transferPreferencesProvider)->setMaxTrustedDevices(count));
}

void SettingsPrivacySection::setRequireConsent(bool requireConsent)
{
    write(m_container.notifier(transferPreferencesProvider)->setRequireConsent(requireConsent));
}

void SettingsPrivacySection::setAutoAccept(bool enabled)
{
    write(m_container.notifier(autoAcceptTrustedProvider)->setEnabled(enabled));
}

} // namespace tembrel
