#pragma once

#include "core/routing/page_view_model.h"
#include "features/settings/settings_appearance_section.h"
#include "features/settings/settings_device_section.h"
#include "features/settings/settings_privacy_section.h"
#include "features/settings/settings_transfers_section.h"

#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The settings screen: one section per group of rows, each telling its own changes. Their setters change the
// state at once and write in the background: a failed write is logged and never ends the process.
class SettingsViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(tembrel::SettingsAppearanceSection *appearance READ appearance CONSTANT)
    Q_PROPERTY(tembrel::SettingsDeviceSection *device READ device CONSTANT)
    Q_PROPERTY(tembrel::SettingsTransfersSection *transfers READ transfers CONSTANT)
    Q_PROPERTY(tembrel::SettingsPrivacySection *privacy READ privacy CONSTANT)

public:
    explicit SettingsViewModel(PageContext context, SettingsTransfersHooks hooks = {}, QObject *parent = nullptr);
    SettingsAppearanceSection *appearance() { return &m_appearance; }
    SettingsDeviceSection *device() { return &m_device; }
    SettingsTransfersSection *transfers() { return &m_transfers; }
    SettingsPrivacySection *privacy() { return &m_privacy; }
    Q_INVOKABLE void openTrustedDevices();
    Q_INVOKABLE void openLicences();

private:
    SettingsAppearanceSection m_appearance;
    SettingsDeviceSection m_device;
    SettingsTransfersSection m_transfers;
    SettingsPrivacySection m_privacy;
};

} // namespace tembrel
