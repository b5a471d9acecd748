#pragma once

#include "core/services/discovery/records/peer_identity.h"
#include "core/services/discovery/records/trusted_device.h"
#include "platform/providers/providers.h"
#include "platform/settings/settings_store.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace tembrel {

// The list of trusted devices, kept under "tembrel.trusted_devices" as one JSON text per device.
//
// Trust is the user's choice for a fingerprint as peers announce it. The protocol does not authenticate that
// fingerprint, so a device that announces another's fingerprint is treated as that device; trust only decides
// whether an incoming transfer may skip the consent question (with auto-accept on).
//
// The stored list is read when the notifier is made; records that cannot be read are dropped and leave the
// store with the next write. Each change publishes the new list first and then writes it; the task finishes
// when the settings file holds it. Event-loop thread only.
class TrustedDevicesNotifier : public StateNotifier<QList<TrustedDevice>>
{
public:
    explicit TrustedDevicesNotifier(std::shared_ptr<SettingsStore> settings);

    // Appends the peer unless its fingerprint is empty or already trusted (an existing entry is left as it is).
    QCoro::Task<> trust(QString alias, std::optional<QString> deviceModel, QString deviceType, QString fingerprint);
    // The same for a peer as it names itself: its alias, model, the wire name of its kind and its fingerprint.
    QCoro::Task<> trustPeer(const PeerIdentity &peer);
    // Removes every entry of the fingerprint.
    QCoro::Task<> untrust(QString fingerprint);
    // Renames a trusted peer in place; an empty alias, an unknown fingerprint or an unchanged alias writes nothing.
    QCoro::Task<> updateAlias(QString fingerprint, QString alias);

    bool isTrusted(const QString &fingerprint) const { return holds(state(), fingerprint); }
    // Whether the list has an entry of exactly that fingerprint; never for the empty one.
    static bool holds(const QList<TrustedDevice> &devices, const QString &fingerprint);

private:
    void load();
    QCoro::Task<> publishAndStore(QList<TrustedDevice> devices);

    std::shared_ptr<SettingsStore> m_settings;
};

extern const StateNotifierProvider<TrustedDevicesNotifier> trustedDevicesProvider;

// Whether the trusted list holds the fingerprint; follows every change of the list.
extern const ProviderFamily<Provider<bool>, QString> isTrustedProvider;

} // namespace tembrel
