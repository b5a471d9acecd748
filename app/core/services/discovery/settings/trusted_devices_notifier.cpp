/*
 * Holds the trusted devices in memory as the notifier's state and mirrors them to one string-list
 * setting. The constructor reads the setting once; after that the state is what counts and the
 * setting is only written. The methods that change the list copy the state, edit the copy and hand
 * it to publishAndStore, which replaces the state before it writes. Two providers expose the list
 * itself and a yes or no per fingerprint derived from it.
 */
#include "core/services/discovery/settings/trusted_devices_notifier.h"

#include "core/utils/store_providers.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

#include <QStringList>

#include <algorithm>

namespace tembrel {

namespace {

const QString logArea = QStringLiteral("discovery");
const QString trustedDevicesKey = QStringLiteral("tembrel.trusted_devices");

} // namespace

TrustedDevicesNotifier::TrustedDevicesNotifier(std::shared_ptr<SettingsStore> settings)
    : StateNotifier({}), m_settings(std::move(settings))
{
    load();
}

void TrustedDevicesNotifier::load()
{
    std::optional<QStringList> texts;
    try {
        // A value stored under another kind ends the load here, and the state stays the empty list
        // given to the base class.
        texts = m_settings->getStringList(trustedDevicesKey);
    } catch (const SettingKindError &error) {
        logLine(logArea, QStringLiteral("stored trusted devices ignored: %1").arg(errorText(error)));
        return;
    }
    if (!texts)
        return;
    // One time is taken for the whole load, so all records are parsed against the same moment.
    const Timestamp now = Timestamp::now();
    QList<TrustedDevice> devices;
    int dropped = 0;
    for (const QString &text : *texts) {
        const std::optional<Json> parsed = json::parse(text.toUtf8());
        const std::optional<TrustedDevice> device = parsed ? TrustedDevice::fromJson(*parsed, now) : std::nullopt;
        if (!device) {
            ++dropped;
            continue;
        }
        // A later record of the same fingerprint gives its content and keeps the first one's place.
        auto same = std::find_if(devices.begin(), devices.end(),
                                 [&](const TrustedDevice &d) { return d.fingerprint == device->fingerprint; });
        // Stored records A(old), B, A(new) load as A(new), B, so the loaded list has at most one
        // entry per fingerprint.
        if (same != devices.end())
            *same = *device;
        else
            devices.append(*device);
    }
    if (dropped > 0)
        logLine(logArea, QStringLiteral("%1 unreadable trusted device record(s) dropped").arg(dropped));
    setState(std::move(devices));
}

bool TrustedDevicesNotifier::holds(const QList<TrustedDevice> &devices, const QString &fingerprint)
{
    return !fingerprint.isEmpty() && std::any_of(devices.begin(), devices.end(),
                                                 [&](const TrustedDevice &d) { return d.fingerprint == fingerprint; });
}

QCoro::Task<> TrustedDevicesNotifier::trust(QString alias, std::optional<QString> deviceModel, QString deviceType,
                                            QString fingerprint)
{
    if (fingerprint.isEmpty() || isTrusted(fingerprint))
        co_return;
    QList<TrustedDevice> devices = state();
    // QCoro tasks start running at once, so the new entry is already in the state when the call
    // returns, before the write has finished.
    devices.append(TrustedDevice{fingerprint, alias, deviceModel, deviceType, Timestamp::now()});
    co_await publishAndStore(std::move(devices));
}

QCoro::Task<> TrustedDevicesNotifier::trustPeer(const PeerIdentity &peer)
{
    // trust takes its strings by value, so `peer` need not outlive this call even though the task
    // may.
    return trust(peer.alias, peer.deviceModel, TemDeviceTypeX::toWire(peer.deviceType), peer.fingerprint);
}

QCoro::Task<> TrustedDevicesNotifier::untrust(QString fingerprint)
{
    QList<TrustedDevice> devices = state();
    // An unknown fingerprint removes nothing; the unchanged list is still published and written.
    devices.removeIf([&](const TrustedDevice &d) { return d.fingerprint == fingerprint; });
    co_await publishAndStore(std::move(devices));
}

QCoro::Task<> TrustedDevicesNotifier::updateAlias(QString fingerprint, QString alias)
{
    if (alias.isEmpty())
        co_return;
    QList<TrustedDevice> devices = state();
    // The non-const begin() detaches this implicitly shared copy, so setting the alias below does
    // not reach into the published state.
    auto entry = std::find_if(devices.begin(), devices.end(),
                              [&](const TrustedDevice &d) { return d.fingerprint == fingerprint; });
    if (entry == devices.end() || entry->alias == alias)
        co_return;
    entry->alias = alias;
    co_await publishAndStore(std::move(devices));
}

QCoro::Task<> TrustedDevicesNotifier::publishAndStore(QList<TrustedDevice> devices)
{
    setState(std::move(devices));
    QStringList texts;
    // `devices` has been moved from by now, so the texts are built from the state.
    for (const TrustedDevice &device : state())
        texts.append(QString::fromUtf8(json::dumpBytes(device.toJson())));
    return m_settings->setStringList(trustedDevicesKey, texts);
}

const StateNotifierProvider<TrustedDevicesNotifier> trustedDevicesProvider(
    [](const Ref &ref) { return std::make_shared<TrustedDevicesNotifier>(ref.read(settingsStoreProvider)); },
    QStringLiteral("trustedDevices"));

const ProviderFamily<Provider<bool>, QString> isTrustedProvider(
    [](const Ref &ref, const QString &fingerprint) {
        // watch ties this answer to the list, so it is worked out again when the list changes; a
        // plain read would keep the first answer.
        return TrustedDevicesNotifier::holds(ref.watch(trustedDevicesProvider), fingerprint);
    },
    QStringLiteral("isTrusted"));

} // namespace tembrel
