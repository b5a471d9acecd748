#include "platform/http/socket_state.h"

#include "platform/http/native_socket.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>

namespace tembrel {

qint64 pendingWriteBytes(const QTcpSocket &socket)
{
    qint64 pending = socket.bytesToWrite();
    if (const auto *tls = qobject_cast<const QSslSocket *>(&socket))
        pending += tls->encryptedBytesToWrite();
    return pending;
}

qint64 pendingReadBytes(const QTcpSocket &socket)
{
    qint64 pending = socket.bytesAvailable();
    if (const auto *tls = qobject_cast<const QSslSocket *>(&socket))
        pending += tls->encryptedBytesAvailable();
    return pending;
}

QString peerIPv4(const QTcpSocket &socket)
{
    bool ok = false;
    const quint32 ipv4 = socket.peerAddress().toIPv4Address(&ok);
    return ok ? QHostAddress(ipv4).toString() : QString();
}

namespace {

// Owns a closing socket (as its child) until the peer has closed or the linger time is over.
class LingeringClose : public QObject
{
public:
    LingeringClose(QTcpSocket *socket, std::chrono::milliseconds linger) : m_socket(socket)
    {
        socket->setParent(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &LingeringClose::finish);
        connect(socket, &QAbstractSocket::disconnected, this, &LingeringClose::finish);
        connect(socket, &QAbstractSocket::errorOccurred, this, &LingeringClose::finish);
        connect(socket, &QIODevice::readyRead, this, &LingeringClose::dropInput);
        // Queued: a TLS socket reports plain bytes as written before it has passed their records on, so the count
        // is only true once its emitting call has returned.
        connect(socket, &QIODevice::bytesWritten, this, &LingeringClose::shutWriteWhenSent, Qt::QueuedConnection);
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, &LingeringClose::shutWriteWhenSent,
                    Qt::QueuedConnection);
        m_timer.start(linger);
        dropInput();
        shutWriteWhenSent();
    }

private:
    void dropInput() { m_socket->skip(m_socket->bytesAvailable()); }

    void shutWriteWhenSent()
    {
        if (m_writeShut || pendingWriteBytes(*m_socket) > 0)
            return;
        m_writeShut = true;
        native_socket::shutWrite(m_socket->socketDescriptor());
    }

    void finish()
    {
        m_timer.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

    QTcpSocket *m_socket;
    QTimer m_timer;
    bool m_writeShut = false;
};

} // namespace

void closeLingering(QTcpSocket *socket, std::chrono::milliseconds linger)
{
    socket->disconnect();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->setParent(nullptr);
        socket->abort();
        socket->deleteLater();
        return;
    }
    new LingeringClose(socket, linger);
}

} // namespace tembrel
