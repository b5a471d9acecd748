#pragma once

#include "platform/providers/providers.h"
#include "platform/settings/settings_store.h"

#include <QCoroTask>

#include <memory>

namespace tembrel {

// Whether transfers from trusted devices are accepted without asking, kept under "tembrel.auto_accept_trusted"
// (on when nothing is stored, or when the stored value cannot be read). Event-loop thread only.
class AutoAcceptNotifier : public StateNotifier<bool>
{
public:
    explicit AutoAcceptNotifier(std::shared_ptr<SettingsStore> settings);

    // Publishes the value, then stores it; the task finishes when the settings file holds it.
    QCoro::Task<> setEnabled(bool enabled);

private:
    std::shared_ptr<SettingsStore> m_settings;
};

extern const StateNotifierProvider<AutoAcceptNotifier> autoAcceptTrustedProvider;

} // namespace tembrel
