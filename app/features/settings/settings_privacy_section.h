/*
 * Declares the properties QML binds to for trusted devices, consent and auto-accept. They share
 * the changed signal, so a change to one makes bindings on the others read again too.
 */
#pragma once

#include "features/settings/settings_section.h"

namespace tembrel {

// The privacy group: the trusted devices' count and limit, consent and auto-accept.
class SettingsPrivacySection : public SettingsSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings view model")
    Q_PROPERTY(int trustedCount READ trustedCount NOTIFY changed)
    Q_PROPERTY(int maxTrustedDevices READ maxTrustedDevices NOTIFY changed)
    Q_PROPERTY(bool requireConsent READ requireConsent NOTIFY changed)
    Q_PROPERTY(bool autoAccept READ autoAccept NOTIFY changed)

public:
    explicit SettingsPrivacySection(ProviderContainer &container, QObject *parent = nullptr);

    int trustedCount() const;
    int maxTrustedDevices() const;
    bool requireConsent() const;
    bool autoAccept() const;

    // Storing the limit already in place is skipped; the two switches below store whatever they
    // are given.
    Q_INVOKABLE void setMaxTrustedDevices(int count);
    Q_INVOKABLE void setRequireConsent(bool requireConsent);
    Q_INVOKABLE void setAutoAccept(bool enabled);
};

} // namespace tembrel
