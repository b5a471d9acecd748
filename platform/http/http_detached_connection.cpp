/*
 * Takes over a connected socket by re-parenting it and replacing its signal connections, then
 * offers raw writes until either side ends it. Socket signals feed the two pieces of shared state:
 * m_peerClosed, which isOpen() and through it write() obey, and m_flushWakeup, on which flush()
 * waits. respond() chains it all: it writes one response, and closeWhenSent() then flushes, closes
 * and deletes the object.
 */
#include "platform/http/http_detached_connection.h"

#include "platform/async/guard.h"
#include "platform/http/http_reason_phrase.h"
#include "platform/http/socket_state.h"
#include "platform/http/tls_session.h"

namespace tembrel {

HttpDetachedConnection::HttpDetachedConnection(QTcpSocket *socket, std::unique_ptr<TlsSession> tls,
                                               std::chrono::milliseconds linger)
    : m_socket(socket), m_tls(std::move(tls)), m_linger(linger)
{
    // Cuts every receiver connected to the socket's signals, so the former owner stops reacting.
    // It must precede the connects below, which it would undo as well.
    socket->disconnect();
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &HttpDetachedConnection::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpDetachedConnection::onGone);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpDetachedConnection::onGone);
    connect(socket, &QIODevice::bytesWritten, this, &HttpDetachedConnection::onWritten);
    // Bytes that arrived before the connects may bring no new readyRead, so they are dropped by
    // hand.
    onReadyRead();
    // A socket that dropped before the connects emits no further signal, so its state is checked
    // here.
    if (socket->state() != QAbstractSocket::ConnectedState)
        onGone();
}

HttpDetachedConnection::~HttpDetachedConnection()
{
    close();
}

bool HttpDetachedConnection::isOpen() const
{
    return m_socket && !m_peerClosed && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpDetachedConnection::write(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    if (m_tls)
        m_tls->encrypt(*m_socket, bytes.constData(), bytes.size());
    else
        sendBytes(*m_socket, bytes.constData(), bytes.size());
}

QCoro::Task<bool> HttpDetachedConnection::flush()
{
    QPointer<HttpDetachedConnection> self(this);
    // The object may be destroyed during the wait, so `self` is tested after each wake before a
    // member is touched. The count is tested again too, because close() and onGone() also wake
    // this loop.
    while (self && self->isOpen() && pendingWriteBytes(*self->m_socket) > 0)
        co_await self->m_flushWakeup.wait();
    co_return self && self->isOpen();
}

void HttpDetachedConnection::close()
{
    if (QTcpSocket *socket = m_socket.data()) {
        // Cleared before the hand-over, so a second call, such as the destructor's, finds null and
        // only wakes the waiters.
        m_socket = nullptr;
        closeLingering(socket, std::move(m_tls), m_linger);
    }
    m_flushWakeup.wake();
}

void HttpDetachedConnection::respond(int status, const std::vector<std::pair<QByteArray, QByteArray>> &headers,
                                     const QByteArray &body)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        bytes += name + ": " + value + "\r\n";
    bytes += "content-length: " + QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
    write(bytes);
    spawn(QStringLiteral("http"), closeWhenSent(this));
}

QCoro::Task<> HttpDetachedConnection::closeWhenSent(QPointer<HttpDetachedConnection> connection)
{
    // The result is ignored because a sent response and a lost peer both end in the same close.
    co_await connection->flush();
    if (connection) {
        connection->close();
        connection->deleteLater();
    }
}

// Encrypted input is dropped undecrypted too: nothing the peer sends now is read.
void HttpDetachedConnection::onReadyRead()
{
    m_socket->skip(m_socket->bytesAvailable());
}

void HttpDetachedConnection::onGone()
{
    m_flushWakeup.wake();
    // A failing socket can emit both errorOccurred and disconnected; the flag lets only the first
    // queue peerClosed.
    if (m_peerClosed)
        return;
    m_peerClosed = true;
    QMetaObject::invokeMethod(this, &HttpDetachedConnection::peerClosed, Qt::QueuedConnection);
}

void HttpDetachedConnection::onWritten()
{
    if (m_socket && pendingWriteBytes(*m_socket) == 0)
        m_flushWakeup.wake();
}

} // namespace tembrel
