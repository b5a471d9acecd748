#pragma once

#include <QtGlobal>

// What the server and the client ask of a socket below Qt, by its system handle (QAbstractSocket's
// socketDescriptor(), or what curl opened).
namespace tembrel::native_socket {

// TCP keep-alive on the connected socket: the first probe after `idleSeconds` without traffic, then one every
// `intervalSeconds`, and the connection given up after `probes` unanswered ones (Windows fixes that count itself).
void setKeepAlive(qintptr socket, int idleSeconds, int intervalSeconds, int probes);

// The peer's IPv4 address in host byte order; 0 when the peer is not IPv4 or the system cannot tell.
quint32 peerIPv4(qintptr socket);

// Sends what the socket takes of `data` at once, without waiting: the count sent, 0 when it takes nothing now, -1
// on an error (which the caller leaves to Qt to report).
qint64 sendSome(qintptr socket, const char *data, qint64 length);

// Sends the end of the stream to the peer; reading goes on.
void shutWrite(qintptr socket);

// Closes the socket: 0, or the system's error.
int close(qintptr socket);

} // namespace tembrel::native_socket
