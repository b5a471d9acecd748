/*
 * Counts the bytes waiting on a connection, sends with as little queueing as possible and closes
 * without losing the last answer. closeLingering() drops the socket's old signal connections, then
 * either aborts it or gives it to a LingeringClose. That object lives on in the event loop,
 * dropping input and shutting the write side once the queue is empty, until a disconnect, an error
 * or the timer ends it.
 */
#include "platform/http/socket_state.h"

#include "platform/http/native_socket.h"
#include "platform/http/tls_session.h"

#include <QHostAddress>
#include <QTimer>

namespace tembrel {

qint64 pendingWriteBytes(const QTcpSocket &socket)
{
    return socket.bytesToWrite();
}

qint64 pendingReadBytes(const QTcpSocket &socket, const TlsSession *tls)
{
    return socket.bytesAvailable() + (tls ? tls->bufferedInput() : 0);
}

QString peerIPv4(const QTcpSocket &socket)
{
    bool ok = false;
    const quint32 ipv4 = socket.peerAddress().toIPv4Address(&ok);
    return ok ? QHostAddress(ipv4).toString() : QString();
}

void sendBytes(QTcpSocket &socket, const char *data, qint64 size)
{
    if (size <= 0)
        return;
    // Sending past a queue that still holds bytes would let these overtake the older ones.
    if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0) {
        const qint64 sent = native_socket::sendSome(socket.socketDescriptor(), data, size);
        if (sent == size)
            return;
        // If 60 of 100 bytes were taken, the last 40 are queued below. After an error (-1)
        // everything goes to write(), which leaves the reporting to Qt.
        if (sent > 0) {
            data += sent;
            size -= sent;
        }
    }
    socket.write(data, size);
}

namespace {

// Owns a closing socket (as its child) and its TLS session until the peer has closed or the linger time is over.
class LingeringClose : public QObject
{
public:
    LingeringClose(QTcpSocket *socket, std::unique_ptr<TlsSession> tls, std::chrono::milliseconds linger)
        : m_socket(socket), m_tls(std::move(tls))
    {
        socket->setParent(this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &LingeringClose::finish);
        connect(socket, &QAbstractSocket::disconnected, this, &LingeringClose::finish);
        connect(socket, &QAbstractSocket::errorOccurred, this, &LingeringClose::finish);
        connect(socket, &QIODevice::readyRead, this, &LingeringClose::dropInput);
        connect(socket, &QIODevice::bytesWritten, this, &LingeringClose::shutWriteWhenSent);
        m_timer.start(linger);
        // Must come before the write side is shut, as nothing can be sent after that.
        if (m_tls)
            m_tls->closeNotify(*socket);
        // Input may have arrived and the queue may have emptied before the signals were connected,
        // so both steps are run once by hand.
        dropInput();
        shutWriteWhenSent();
    }

private:
    void dropInput() { m_socket->skip(m_socket->bytesAvailable()); }

    void shutWriteWhenSent()
    {
        // bytesWritten can fire many times; the flag keeps the shutdown to one call.
        if (m_writeShut || pendingWriteBytes(*m_socket) > 0)
            return;
        m_writeShut = true;
        native_socket::shutWrite(m_socket->socketDescriptor());
    }

    void finish()
    {
        m_timer.stop();
        // abort() can emit disconnected, which would run finish() again if the signals were still
        // connected.
        m_socket->disconnect(this);
        m_socket->abort();
        // Deletion is deferred because a signal of the socket, a child of this object, may still
        // be on the call stack.
        deleteLater();
    }

    QTcpSocket *m_socket;
    std::unique_ptr<TlsSession> m_tls;
    QTimer m_timer;
    bool m_writeShut = false;
};

} // namespace

void closeLingering(QTcpSocket *socket, std::unique_ptr<TlsSession> tls, std::chrono::milliseconds linger)
{
    socket->disconnect();
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->setParent(nullptr);
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Nobody holds this pointer: the object deletes itself in finish(), which needs a running
    // event loop.
    new LingeringClose(socket, std::move(tls), linger);
}

} // namespace tembrel
