#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "platform/errors/state_error.h"
#include "platform/http/client/http_client_types.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace tembrel {

// The fixed help texts of a send that could not be set up, in Spanish, one line per line of the help.
QString peerUnreachableHelp(const DiscoveredDevice &target);
// `infoAnswered`: the peer's info route answered when probed after the failure.
QString prepareConnectionHelp(const DiscoveredDevice &target, bool infoAnswered, const QString &detail);
// `limit`: the time prepare-upload was given.
QString prepareTimeoutHelp(const DiscoveredDevice &target, bool infoAnswered, std::chrono::milliseconds limit);
QString connectionRefusedHelp(const DiscoveredDevice &target, bool infoAnswered);

// Whether a failed request never got a working connection (refused, unreachable, no route, connect time-out, a
// connection that broke): the network is to blame, and the connection help applies.
bool isConnectionFailure(const HttpClientError &error);
// The text of a prepare-upload that got a connection but no usable answer (TLS, protocol or size failure);
// `servesOtherScheme`: the peer's info route answers on the scheme it does not announce.
QString prepareAnswerFailure(const DiscoveredDevice &target, const HttpClientError &error, bool servesOtherScheme);

// A time limit as the diagnosis texts write it: "60s" for whole seconds, else "400ms".
QString timeLimitText(std::chrono::milliseconds limit);

// A byte count in 1024 steps up to TB: "512 B", "1.5 KB", "5120.0 TB".
QString formatSendBytes(double bytes);

// The peer has no room: with the sizes when its answer gives both "required" and "available" as numbers.
StateError noSpaceError(const QByteArray &body, const QString &peer);

// The peer could not take the request now (503): busy with the bodies of other senders when its answer says
// "server_busy", else restarted or the request expired.
StateError unavailableError(const QByteArray &body, const QString &peer);

// The session is over on the peer (410 by reason, 404, 409 "session_ended", 507); none for any other answer.
std::optional<StateError> sessionOverError(int status, const QByteArray &body, const QString &peer);

// The file changed while it was sent; logs what was expected and what was found.
StateError fileChangedError(const QString &name, qint64 expected, qint64 now);

} // namespace tembrel
