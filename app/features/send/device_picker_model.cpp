#include "features/send/device_picker_model.h"

#include "core/engine/discovery_providers.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

DevicePickerModel::DevicePickerModel(ProviderContainer &container, QSet<QString> initial, QObject *parent)
    : QObject(parent), _container(container), _choice(std::move(initial))
{
    _discovery =
        container.listen(discoveredDevicesProvider, [this](const QList<DiscoveredDevice> &visible) { show(visible); });
    show(container.read(discoveredDevicesProvider));
}

void DevicePickerModel::show(QList<DiscoveredDevice> visible)
{
    _visible = std::move(visible);
    QList<KeyedRow> rows;
    for (const DiscoveredDevice &peer : _visible) {
        // The model when there is one, even an empty one; else the address.
        const QString subtitle = peer.deviceModel ? *peer.deviceModel : peer.ip;
        rows.append({peer.peerKey(), {peer.displayName(), subtitle, _choice.isSelected(peer)}});
    }
    _peers.setRows(std::move(rows));
    Q_EMIT changed();
}

void DevicePickerModel::toggle(const QString &key)
{
    for (const DiscoveredDevice &peer : _visible) {
        if (peer.peerKey() == key) {
            _choice.toggle(peer);
            break;
        }
    }
    show(_visible);
}

void DevicePickerModel::selectLocalRoom()
{
    _choice.selectLocalRoom(_container.read(discoveredDevicesProvider));
    show(_visible);
}

void DevicePickerModel::confirm()
{
    if (!_choice.canConfirm())
        return;
    Q_EMIT confirmed(_choice.selectedDevices(_container.read(discoveredDevicesProvider)), _choice.localRoom());
    Q_EMIT finished();
}

} // namespace tembrel
