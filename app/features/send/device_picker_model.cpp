/*
 * Lists the discovered peers with their selection marks and reports the confirmed choice.
 * Directory changes and taps both end in show(), which rebuilds the rows from the directory and
 * m_choice.
 */
#include "features/send/device_picker_model.h"

#include "core/engine/discovery_providers.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

DevicePickerModel::DevicePickerModel(ProviderContainer &container, QSet<QString> initial, QObject *parent)
    : QObject(parent), m_directory(container.notifier(peerDirectoryProvider)), m_choice(std::move(initial))
{
    m_discovery = m_directory->addListener([this](const QList<ShownPeer> &) { show(); });
    show();
}

void DevicePickerModel::show()
{
    QList<KeyedRow> rows;
    for (const ShownPeer &peer : m_directory->state())
        rows.append({peer.key, {peer.name, peer.subtitle, m_choice.isSelected(peer.key)}});
    m_peers.setRows(std::move(rows));
    Q_EMIT changed();
}

void DevicePickerModel::toggle(const QString &key)
{
    // A key the directory no longer lists is not toggled.
    if (m_directory->find(key))
        m_choice.toggle(key);
    show();
}

void DevicePickerModel::selectLocalRoom()
{
    m_choice.selectLocalRoom(m_directory->devices());
    show();
}

void DevicePickerModel::confirm()
{
    if (!m_choice.canConfirm())
        return;
    // Selected keys are matched against the devices present now, and the choice goes out before
    // finished().
    Q_EMIT confirmed(m_choice.selectedDevices(m_directory->devices()), m_choice.localRoom());
    Q_EMIT finished();
}

} // namespace tembrel
