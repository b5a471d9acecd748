#pragma once

#include <QString>
#include <QTcpSocket>

#include <chrono>

namespace tembrel {

// Bytes a socket still has to send, encrypted ones included for TLS (QSslSocket counts those separately).
qint64 pendingWriteBytes(const QTcpSocket &socket);
// Bytes a socket has received that nobody has read yet, encrypted ones included for TLS.
qint64 pendingReadBytes(const QTcpSocket &socket);
// The peer's address as dotted IPv4, empty when there is none.
QString peerIPv4(const QTcpSocket &socket);

// Closes a socket without turning its last answer into a reset: once everything is sent the write side is shut,
// and what the peer still sends is read and dropped until it closes or the linger time ends. Takes the socket over
// (its signal connections are dropped) and deletes it with deleteLater.
void closeLingering(QTcpSocket *socket, std::chrono::milliseconds linger);

} // namespace tembrel
