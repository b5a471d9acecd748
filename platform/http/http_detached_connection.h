#pragma once

#include "platform/http/wakeup.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <chrono>

namespace tembrel {

// A live connection (TLS already established) taken over from the server: it is outside request parsing, time-outs
// and the server's stop. The holder writes raw bytes, flushes, learns when the peer closes, and closes. Incoming
// bytes are read and dropped. Destroying it closes the connection as close() does. Event-loop thread only.
class HttpDetachedConnection : public QObject
{
    Q_OBJECT

public:
    HttpDetachedConnection(QTcpSocket *socket, std::chrono::milliseconds linger);
    ~HttpDetachedConnection() override;

    bool isOpen() const;
    void write(const QByteArray &bytes);
    // Waits until every written byte has gone to the network; false when the connection closed first.
    QCoro::Task<bool> flush();
    // Sends what is written, then closes without resetting the peer.
    void close();

Q_SIGNALS:
    // The peer closed the connection or it failed; delivered in a later turn.
    void peerClosed();

private:
    void onReadyRead();
    void onGone();
    void onWritten();

    QPointer<QTcpSocket> m_socket;
    std::chrono::milliseconds m_linger;
    bool m_peerClosed = false;
    detail::Wakeup m_flushWakeup;
};

} // namespace tembrel
