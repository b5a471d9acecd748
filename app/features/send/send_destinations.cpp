/*
 * Holds the rules behind the destination bar and the picker, free of signals and of any link to
 * discovery. The bar's state is derived afresh from the targets and three flags on each call. The
 * picker's selection stores only peer keys and turns them back into devices against the list
 * visible at that moment.
 */
#include "features/send/send_destinations.h"

#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"

namespace tembrel {

std::optional<DiscoveredDevice> matchRouteTarget(const QString &target, const QList<DiscoveredDevice> &visible)
{
    // List order decides before the kind of match: an earlier peer whose address fits wins over a
    // later one whose key does.
    for (const DiscoveredDevice &peer : visible) {
        if (target == peer.peerKey() || target == peer.fingerprint || target == peer.ip)
            return peer;
    }
    return std::nullopt;
}

DestinationBarState destinationBarOf(const QList<DiscoveredDevice> &targets, bool locked, bool localRoom, bool sending)
{
    const auto &texts = t().send;
    DestinationBarState state;
    const int count = int(targets.size());
    if (targets.isEmpty()) {
        state.caps = texts.select_destination_state;
        state.mainLine = texts.tap_to_choose_device;
    } else {
        // The lock outranks the room in the caption, while the main line looks at the room alone.
        // Three room peers, unlocked and idle, give room_premium_beta, plural_local_room(3) and
        // plural_send_to(3).
        state.caps = locked ? texts.destination_selected : (localRoom ? texts.room_premium_beta : texts.sending_to);
        if (localRoom)
            state.mainLine = texts.plural_local_room(count);
        else if (count == 1)
            state.mainLine = targets.front().displayName();
        else
            state.mainLine = texts.plural_devices_selected(count);
    }
    state.chevron = !locked;
    state.singlePeer = count == 1 && !localRoom;
    state.canSend = !targets.isEmpty() && !sending;
    if (sending)
        state.buttonLabel = texts.sending;
    else
        state.buttonLabel = count < 2 ? texts.send_button : texts.plural_send_to(count);
    return state;
}

void DevicePickerSelection::toggle(const QString &key)
{
    m_localRoom = false;
    // remove() reports whether the key was there, so a failed removal means it must be added.
    // After a room of three, toggling one peer leaves the other two selected.
    if (!m_selected.remove(key))
        m_selected.insert(key);
}

void DevicePickerSelection::selectLocalRoom(const QList<DiscoveredDevice> &visible)
{
    m_localRoom = true;
    // Drops earlier keys whose peers are no longer visible.
    m_selected.clear();
    for (const DiscoveredDevice &peer : visible)
        m_selected.insert(peer.peerKey());
}

QString DevicePickerSelection::confirmLabel() const
{
    return m_selected.isEmpty() ? t().send.select_destination_state : t().send.plural_destinations(int(count()));
}

QList<DiscoveredDevice> DevicePickerSelection::selectedDevices(const QList<DiscoveredDevice> &live) const
{
    QList<DiscoveredDevice> chosen;
    // Walking the live list gives its order and its current entries: keys A and C against live C,
    // B yield only C.
    for (const DiscoveredDevice &peer : live) {
        if (m_selected.contains(peer.peerKey()))
            chosen.append(peer);
    }
    return chosen;
}

} // namespace tembrel
