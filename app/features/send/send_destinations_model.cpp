#include "features/send/send_destinations_model.h"

#include "core/engine/discovery_providers.h"
#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"

#include <QQmlEngine>
#include <QTimer>

namespace tembrel {

SendDestinationsModel::SendDestinationsModel(ProviderContainer &container, std::optional<QString> target, Tell tell,
                                             QObject *parent)
    : QObject(parent), _container(container), _target(std::move(target)), _tell(std::move(tell)),
      _directory(container.notifier(peerDirectoryProvider))
{
    _discovery = _directory->addListener([this](const QList<ShownPeer> &) {
        syncRouteDestination(_directory->devices());
        // The single target's picture, trust or look may have changed.
        if (bar().singlePeer)
            Q_EMIT changed();
    });
    syncRouteDestination(_directory->devices());
}

DestinationBarState SendDestinationsModel::bar() const
{
    return destinationBarOf(_targets, _target.has_value() && !_targets.isEmpty(), _localRoom, _sending);
}

QVariantMap SendDestinationsModel::peerAvatar() const
{
    if (!bar().singlePeer)
        return {};
    const DiscoveredDevice &target = _targets.front();
    // As the directory shows the peer; one that is no longer visible keeps what it announced, without a picture.
    const std::optional<ShownPeer> shown = _directory->find(target.peerKey());
    QVariantMap avatar{{QStringLiteral("deviceType"), int(shown ? shown->kind : DeviceType::of(target.deviceType))},
                       {QStringLiteral("emoji"), shown ? shown->emoji : target.emoji},
                       {QStringLiteral("colorTag"), shown ? shown->colorTag : target.colorTag}};
    if (shown && !shown->avatar.isEmpty())
        avatar.insert(QStringLiteral("imageData"), shown->avatar);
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
    if (_directory->state().isEmpty()) {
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
