#include "features/send/send_destinations_model.h"

#include "core/engine/discovery_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/service/peer_avatars_notifier.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"

#include <QQmlEngine>
#include <QTimer>

namespace tembrel {
namespace {

// The avatar kinds of the shared DeviceAvatar.
constexpr int kAvatarMobile = 0;
constexpr int kAvatarLaptop = 1;

} // namespace

SendDestinationsModel::SendDestinationsModel(ProviderContainer &container, std::optional<QString> target, Tell tell,
                                             QObject *parent)
    : QObject(parent), _container(container), _target(std::move(target)), _tell(std::move(tell))
{
    _discovery = container.listen(
        discoveredDevicesProvider, [this](const QList<DiscoveredDevice> &visible) { syncRouteDestination(visible); },
        Fire::Immediately);
}

DestinationBarState SendDestinationsModel::bar() const
{
    return destinationBarOf(_targets, _target.has_value() && !_targets.isEmpty(), _localRoom, _sending);
}

QVariantMap SendDestinationsModel::peerAvatar() const
{
    if (!bar().singlePeer)
        return {};
    const DiscoveredDevice &peer = _targets.front();
    QVariantMap avatar{
        {QStringLiteral("deviceType"), peer.deviceType == TemDeviceType::mobile ? kAvatarMobile : kAvatarLaptop},
        {QStringLiteral("emoji"), peer.emoji},
        {QStringLiteral("colorTag"), peer.colorTag}};
    if (!peer.fingerprint.isEmpty()) {
        const QByteArray image = _container.read(peerAvatarsProvider).value(peer.fingerprint);
        if (!image.isEmpty())
            avatar.insert(QStringLiteral("imageData"), image);
    }
    return avatar;
}

void SendDestinationsModel::syncRouteDestination(const QList<DiscoveredDevice> &visible)
{
    if (!_target || !_targets.isEmpty())
        return;
    const std::optional<DiscoveredDevice> peer = matchRouteTarget(*_target, visible);
    if (!peer)
        return;
    QTimer::singleShot(0, this, [this, peer = *peer] {
        if (!_targets.isEmpty())
            return;
        _targets = {peer};
        Q_EMIT changed();
    });
}

DevicePickerModel *SendDestinationsModel::choose()
{
    if (bar().chevron == false)
        return nullptr; // locked to the route's peer
    if (_container.read(discoveredDevicesProvider).isEmpty()) {
        _tell(t().send.no_devices_snackbar);
        return nullptr;
    }
    QSet<QString> keys;
    for (const DiscoveredDevice &peer : _targets)
        keys.insert(peer.peerKey());
    if (_devicePicker)
        _devicePicker->deleteLater();
    _devicePicker = new DevicePickerModel(_container, std::move(keys), this);
    connect(_devicePicker, &DevicePickerModel::confirmed, this, &SendDestinationsModel::applyPick);
    QQmlEngine::setObjectOwnership(_devicePicker, QQmlEngine::CppOwnership);
    return _devicePicker;
}

void SendDestinationsModel::applyPick(const QList<DiscoveredDevice> &devices, bool localRoom)
{
    _targets = devices;
    _localRoom = localRoom;
    Q_EMIT changed();
}

void SendDestinationsModel::setSending(bool sending)
{
    if (sending == _sending)
        return;
    _sending = sending;
    Q_EMIT changed();
}

void SendDestinationsModel::clearAfterSend()
{
    if (_target)
        return;
    _targets.clear();
    _localRoom = false;
    Q_EMIT changed();
}

} // namespace tembrel
