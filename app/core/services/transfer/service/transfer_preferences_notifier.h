#pragma once

#include "core/services/transfer/service/transfer_preferences.h"
#include "platform/async/completer.h"
#include "platform/async/serial_chain.h"
#include "platform/providers/providers.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/settings_store.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace tembrel {

// Holds the transfer preferences and writes every value back on each change. The values of the settings file
// are read when it is made; the PIN lives only in the secret store, which may keep it waiting (a locked keyring
// whose prompt nobody answers), so it stays unknown until the secret store answers.
//
// Each stored value is read on its own: one of the wrong kind is logged and replaced by its default, the others
// still load. Listeners are told synchronously when a setter sets the new record, before anything is written; a
// PIN set before the secret store answered wins over the one it gives. A setter's task finishes when the settings
// file and then the secret store hold the record; a failure of either reaches it (the state stays as set), and a
// secret store that does not answer within the secret wait fails it while the write stays queued. Event-loop
// thread only.
class TransferPreferencesNotifier : public StateNotifier<TransferPreferences>
{
public:
    // How long a setter and the receive server's start wait for the secret store.
    static constexpr std::chrono::milliseconds kSecretWait{5000};

    TransferPreferencesNotifier(std::shared_ptr<SettingsStore> settings, std::shared_ptr<SecretStore> secrets,
                                std::chrono::milliseconds secretWait = kSecretWait);

    bool isLoaded() const { return m_loaded.isCompleted(); }
    // Finishes once the secret store has answered for the PIN (or failed); the rest loads at construction.
    QCoro::Task<> whenLoaded() const { return m_loaded.future(); }
    // What the receive server waits for before it first listens: nothing unless a PIN is required; then the
    // secret store's answer, at most the secret wait. Past it the server listens with the PIN required but
    // unknown, and refuses what needs the PIN until the secret store answers.
    QCoro::Task<> whenReadyToServe();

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
    QCoro::Task<> load(QCoro::Task<> migration);
    QCoro::Task<> persist();

    std::shared_ptr<SettingsStore> m_settings;
    std::shared_ptr<SecretStore> m_secrets;
    const std::chrono::milliseconds m_secretWait;
    // Every access to the secret store, in the order asked: the load's read comes before any write, and a later
    // write is never overtaken by an earlier one.
    SerialChain m_secretAccess;
    Completer<> m_loaded;
};

extern const StateNotifierProvider<TransferPreferencesNotifier> transferPreferencesProvider;

} // namespace tembrel
