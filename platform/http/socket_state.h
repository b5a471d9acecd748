#pragma once

#include <QString>
#include <QTcpSocket>

#include <chrono>
#include <memory>

namespace tembrel {

class TlsSession;

// Bytes a connection still has to send: every byte of it waits in the socket, TLS records included.
qint64 pendingWriteBytes(const QTcpSocket &socket);
// Bytes a connection has received that nobody has read yet: those in the socket and, for TLS, those its session
// holds (encrypted or decrypted).
qint64 pendingReadBytes(const QTcpSocket &socket, const TlsSession *tls);
// The peer's address as dotted IPv4, empty when there is none.
QString peerIPv4(const QTcpSocket &socket);

// Sends bytes on a connected socket: straight to the system when nothing is queued in the socket (queueing would
// switch its write notifier on for them and off again once they are out, and each switch wakes the event loop once
// more); what the system does not take at once is queued in the socket, as is everything once something waits.
void sendBytes(QTcpSocket &socket, const char *data, qint64 size);

// Closes a connection without turning its last answer into a reset: a TLS session sends close_notify, and once
// everything is sent the write side is shut; what the peer still sends is read and dropped until it closes or the
// linger time ends. Takes the socket over (its signal connections are dropped) and deletes it with deleteLater.
void closeLingering(QTcpSocket *socket, std::unique_ptr<TlsSession> tls, std::chrono::milliseconds linger);

} // namespace tembrel
