/*
 * Keeps the targets of the send screen and reports each change of them through one changed()
 * signal. Targets come from two sides: discovery, which fills in the route's peer once it is
 * visible, and the picker, whose confirmed signal replaces the whole choice. What the bar shows is
 * not stored but computed by bar() from the targets, the room flag and the sending flag, so
 * whoever alters one of these must emit changed().
 */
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
    : QObject(parent), m_container(container), m_target(std::move(target)), m_tell(std::move(tell)),
      m_directory(container.notifier(peerDirectoryProvider))
{
    m_discovery = m_directory->addListener([this](const QList<ShownPeer> &) {
        syncRouteDestination(m_directory->devices());
        // The single target's picture, trust or look may have changed.
        if (bar().singlePeer)
            Q_EMIT changed();
    });
    // Covers a peer that is already visible, without waiting for the next directory change.
    syncRouteDestination(m_directory->devices());
}

DestinationBarState SendDestinationsModel::bar() const
{
    // A route target alone does not lock the bar; the picker stays available until there is a
    // target to send to.
    return destinationBarOf(m_targets, m_target.has_value() && !m_targets.isEmpty(), m_localRoom, m_sending);
}

QVariantMap SendDestinationsModel::peerAvatar() const
{
    if (!bar().singlePeer)
        return {};
    // front() is valid because singlePeer implies exactly one target.
    const DiscoveredDevice &target = m_targets.front();
    // As the directory shows the peer; one that is no longer visible keeps what it announced, without a picture.
    const std::optional<ShownPeer> shown = m_directory->find(target.peerKey());
    QVariantMap avatar{{QStringLiteral("deviceType"), int(shown ? shown->kind : DeviceType::of(target.deviceType))},
                       {QStringLiteral("emoji"), shown ? shown->emoji : target.emoji},
                       {QStringLiteral("colorTag"), shown ? shown->colorTag : target.colorTag}};
    if (shown && !shown->avatar.isEmpty())
        avatar.insert(QStringLiteral("imageData"), shown->avatar);
    return avatar;
}

void SendDestinationsModel::syncRouteDestination(const QList<DiscoveredDevice> &visible)
{
    if (!m_target || !m_targets.isEmpty())
        return;
    const std::optional<DiscoveredDevice> peer = matchRouteTarget(*m_target, visible);
    if (!peer)
        return;
    // Deferred to the event loop, since a signal emitted during the constructor would reach
    // nobody. With this object as context, the call is dropped if the model is destroyed first.
    QTimer::singleShot(0, this, [this, peer = *peer] {
        // Checked again because a pick, or another call queued by an earlier directory change, may
        // have set the targets meanwhile.
        if (!m_targets.isEmpty())
            return;
        m_targets = {peer};
        Q_EMIT changed();
    });
}

DevicePickerModel *SendDestinationsModel::choose()
{
    if (bar().chevron == false)
        return nullptr; // locked to the route's peer
    if (m_directory->state().isEmpty()) {
        m_tell(t().send.no_devices_snackbar);
        return nullptr;
    }
    QSet<QString> keys;
    // Only the keys are handed on, so a picker reopened after a room choice starts with those
    // peers but not with the room flag.
    for (const DiscoveredDevice &peer : m_targets)
        keys.insert(peer.peerKey());
    // deleteLater() lets calls still running in the old picker return before it goes.
    if (m_devicePicker)
        m_devicePicker->deleteLater();
    m_devicePicker = new DevicePickerModel(m_container, std::move(keys), this);
    connect(m_devicePicker, &DevicePickerModel::confirmed, this, &SendDestinationsModel::applyPick);
    // Keeps the QML engine from garbage-collecting an object this model owns as parent.
    QQmlEngine::setObjectOwnership(m_devicePicker, QQmlEngine::CppOwnership);
    return m_devicePicker;
}

void SendDestinationsModel::applyPick(const QList<DiscoveredDevice> &devices, bool localRoom)
{
    m_targets = devices;
    m_localRoom = localRoom;
    Q_EMIT changed();
}

void SendDestinationsModel::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    Q_EMIT changed();
}

void SendDestinationsModel::clearAfterSend()
{
    // The route's peer stays because, once cleared, it would come back only with the next
    // directory change.
    if (m_target)
        return;
    m_targets.clear();
    m_localRoom = false;
    Q_EMIT changed();
}

} // namespace tembrel
