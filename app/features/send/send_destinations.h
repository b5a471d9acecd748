#pragma once

#include "core/services/discovery/records/discovered_device.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tembrel {

// The visible peer a route's "target" names: the first whose key, fingerprint or address equals it exactly.
std::optional<DiscoveredDevice> matchRouteTarget(const QString &target, const QList<DiscoveredDevice> &visible);

// What the destination bar shows.
struct DestinationBarState
{
    QString caps;
    QString mainLine;
    QString buttonLabel;
    bool chevron = true;     // the tile opens the picker
    bool singlePeer = false; // the tile shows that peer's avatar
    bool canSend = false;
};

DestinationBarState destinationBarOf(const QList<DiscoveredDevice> &targets, bool locked, bool localRoom, bool sending);

// The choice made in the device picker sheet, by peer key; the local room stands for every peer visible when it
// was chosen, and is forgotten as soon as one peer is toggled.
class DevicePickerSelection
{
public:
    explicit DevicePickerSelection(QSet<QString> initial) : m_selected(std::move(initial)) {}

    // By peer key.
    void toggle(const QString &key);
    void selectLocalRoom(const QList<DiscoveredDevice> &visible);

    bool isSelected(const QString &key) const { return m_selected.contains(key); }
    bool localRoom() const { return m_localRoom; }
    qsizetype count() const { return m_selected.size(); }
    bool canConfirm() const { return !m_selected.isEmpty(); }
    QString confirmLabel() const;
    // The chosen peers among those visible now, in their order; keys of peers that went are dropped.
    QList<DiscoveredDevice> selectedDevices(const QList<DiscoveredDevice> &live) const;

private:
    QSet<QString> m_selected;
    bool m_localRoom = false;
};

} // namespace tembrel
