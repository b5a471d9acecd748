#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/discovery/service/discovery_state.h"
#include "platform/providers/async_value.h"
#include "platform/time/timestamp.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tembrel {

class Translations;

// What the home screen says about discovery, as pure functions of the discovery values and a text table.
namespace HomeRules {

// The alias the hero card shows before this device's identity has loaded.
inline const QString kFallbackAlias = QStringLiteral("Tembrel");
// The prefill of the add-peer dialog when the transport has no local address.
inline const QString kFallbackPrefix = QStringLiteral("192.168.1.");

// The status line: the discovery error when there is one, else the peer count of the state when it lists
// peers, else "starting".
QString statusText(const std::optional<DiscoveryState> &state, const Translations &texts);
// The hero card's line under its title: the node count, or "starting" with none.
QString heroSubtitle(qsizetype peerCount, const Translations &texts);
// The badge is idle only once a state with a scan status that is not scanning has arrived.
QString badgeLabel(const AsyncValue<DiscoveryState> &state, const Translations &texts);

// The first three dotted parts of the local address and a final ".", or the fallback prefix.
QString addPeerPrefill(const std::optional<QString> &localIp);

struct DiagnosticRow
{
    QString label;
    QString value;
    friend bool operator==(const DiagnosticRow &, const DiagnosticRow &) = default;
};

// The eight rows of a peer's diagnostics sheet, as they stand at `now`.
QList<DiagnosticRow> diagnostics(const DiscoveredDevice &peer, const std::optional<DiscoveryState> &state,
                                 const QDateTime &now, const Translations &texts);

} // namespace HomeRules
} // namespace tembrel
