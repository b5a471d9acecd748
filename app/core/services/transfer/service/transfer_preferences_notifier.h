#pragma once

#include "core/services/transfer/service/transfer_preferences.h"
#include "platform/async/completer.h"
#include "platform/async/serial_chain.h"
#include "platform/providers/providers.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/settings_store.h"

#include <QCoroTask>

#include <memory>

namespace tembrel {

// Holds the transfer preferences: starts at the defaults (with the PIN unknown), loads the stored values once,
// and writes every value back on each change. The PIN lives only in the secret store.
//
// Each stored value is read on its own: one of the wrong kind is logged and replaced by its default, the others
// still load. Listeners are told synchronously when a setter sets the new record, before anything is written; a
// setter called while the load runs applies its change once the load is done, on top of the loaded values. A
// setter's task finishes when the settings file and then the secret store hold the record; a failure of either
// reaches it (the state stays as set). Event-loop thread only.
class TransferPreferencesNotifier : public StateNotifier<TransferPreferences>
{
public:
    TransferPreferencesNotifier(std::shared_ptr<SettingsStore> settings, std::shared_ptr<SecretStore> secrets);

    bool isLoaded() const { return m_loaded.isCompleted(); }
    // Finishes once the stored values have been read (also when some could not be).
    QCoro::Task<> whenLoaded() const { return m_loaded.future(); }

    QCoro::Task<> setUseHttps(bool useHttps);
    // Kept within 1 to 16.
    QCoro::Task<> setConcurrentLimit(int limit);
    // Kept within 1 to 50.
    QCoro::Task<> setMaxTrustedDevices(int count);
    QCoro::Task<> setRequirePin(bool requirePin);
    // Stored without surrounding white space; an empty PIN switches the PIN check off.
    QCoro::Task<> setPin(const QString &pin);
    QCoro::Task<> setRequireConsent(bool requireConsent);
    QCoro::Task<> setCompressOnSend(bool compressOnSend);
    QCoro::Task<> setWebReceiverEnabled(bool enabled);

private:
    template <typename Change> QCoro::Task<> update(Change change);
    QCoro::Task<> load();
    QCoro::Task<> persist();

    std::shared_ptr<SettingsStore> m_settings;
    std::shared_ptr<SecretStore> m_secrets;
    // Every access to the secret store, in the order asked: the load's read comes before any write, and a later
    // write is never overtaken by an earlier one.
    SerialChain m_secretAccess;
    Completer<> m_loaded;
};

extern const StateNotifierProvider<TransferPreferencesNotifier> transferPreferencesProvider;

} // namespace tembrel
