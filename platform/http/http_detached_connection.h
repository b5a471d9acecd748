#pragma once

#include "platform/http/wakeup.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace tembrel {

class TlsSession;

// A live connection (TLS already established) taken over from the server: it is outside request parsing, time-outs
// and the server's stop. The holder writes raw bytes, flushes, learns when the peer closes, and closes. Incoming
// bytes are read and dropped. Destroying it closes the connection as close() does. Event-loop thread only.
class HttpDetachedConnection : public QObject
{
    Q_OBJECT

public:
    // `tls` is the connection's established TLS session, none for plain HTTP.
    HttpDetachedConnection(QTcpSocket *socket, std::unique_ptr<TlsSession> tls, std::chrono::milliseconds linger);
    ~HttpDetachedConnection() override;

    bool isOpen() const;
    void write(const QByteArray &bytes);
    // Waits until every written byte has gone to the network; false when the connection closed first.
    QCoro::Task<bool> flush();
    // Sends what is written, then closes without resetting the peer.
    void close();

    // Answers with one whole HTTP/1.1 response: the status line, `headers` in their order, "content-length" and
    // "connection: close", then the body. Once it has gone out (or the peer has gone) the connection closes and
    // deletes itself, so its holder lets go of it first; a holder never waits for a peer that reads slowly.
    void respond(int status, const std::vector<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);

Q_SIGNALS:
    // The peer closed the connection or it failed; delivered in a later turn.
    void peerClosed();

private:
    void onReadyRead();
    void onGone();
    void onWritten();
    static QCoro::Task<> closeWhenSent(QPointer<HttpDetachedConnection> connection);

    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<TlsSession> m_tls;
    std::chrono::milliseconds m_linger;
    bool m_peerClosed = false;
    detail::Wakeup m_flushWakeup;
};

} // namespace tembrel
