#include "features/send/device_picker_model.h"

#include "core/engine/discovery_providers.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

DevicePickerModel::DevicePickerModel(ProviderContainer &container, QSet<QString> initial, QObject *parent)
    : QObject(parent), _directory(container.notifier(peerDirectoryProvider)), _choice(std::move(initial))
{
    _discovery = _directory->addListener([this](const QList<ShownPeer> &) { show(); });
    show();
}

void DevicePickerModel::show()
{
    QList<KeyedRow> rows;
    for (const ShownPeer &peer : _directory->state())
        rows.append({peer.key, {peer.name, peer.subtitle, _choice.isSelected(peer.key)}});
    _peers.setRows(std::move(rows));
    Q_EMIT changed();
}

void DevicePickerModel::toggle(const QString &key)
{
    if (_directory->find(key))
        _choice.toggle(key);
    show();
}

void DevicePickerModel::selectLocalRoom()
{
    _choice.selectLocalRoom(_directory->devices());
    show();
}

void DevicePickerModel::confirm()
{
    if (!_choice.canConfirm())
        return;
    Q_EMIT confirmed(_choice.selectedDevices(_directory->devices()), _choice.localRoom());
    Q_EMIT finished();
}

} // namespace tembrel
