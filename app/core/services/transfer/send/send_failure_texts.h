#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "platform/errors/state_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

// The fixed help texts of a send that could not be set up, in Spanish, one line per line of the help.
QString peerUnreachableHelp(const DiscoveredDevice &target);
// `infoAnswered`: the peer's info route answered when probed after the failure.
QString prepareConnectionHelp(const DiscoveredDevice &target, bool infoAnswered, const QString &detail);
QString prepareTimeoutHelp(const DiscoveredDevice &target, bool infoAnswered);
QString connectionRefusedHelp(const DiscoveredDevice &target, bool infoAnswered);

// A byte count in 1024 steps up to TB: "512 B", "1.5 KB", "5120.0 TB".
QString formatSendBytes(double bytes);

// The peer has no room: with the sizes when its answer gives both "required" and "available" as numbers.
StateError noSpaceError(const QByteArray &body, const QString &peer);

// The session is over on the peer (410 by reason, 404, 409 "session_ended", 507); none for any other answer.
std::optional<StateError> sessionOverError(int status, const QByteArray &body, const QString &peer);

// The file changed while it was sent; logs what was expected and what was found.
StateError fileChangedError(const QString &name, qint64 expected, qint64 now);

} // namespace tembrel
