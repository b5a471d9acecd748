#pragma once

#include "platform/http/http_handler.h"
#include "platform/http/http_server_limits.h"
#include "platform/http/tls_session.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

class HttpConnection;

// Our HTTP/1.1 server: listens on all IPv4 interfaces, plain or TLS, and runs the handler once per request.
// Accept and handshake errors are logged and it keeps going; accept errors are also signalled. Event-loop thread
// only.
//
// It stays reachable when slow, idle or abandoned connections come in floods. One remote address holds at most its
// share of the connections: past it, a new connection takes the place of an idle one of its own or is refused. At
// the cap, a new connection takes the place of the open one that has done the least (HttpConnection::Standing: idle
// first, then no complete head, then an unauthorised body, then an answer in progress; among equals the one from the
// address that holds the most, then the oldest), taken from any address when idle and otherwise only from an address
// that holds more than the newcomer's; when none may go, the new connection is refused. A body whose route has
// authorised it never gives way. TLS offers only forward-secret AEAD suites.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(HttpHandler handler, HttpServerLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    // Binds `address` (every IPv4 interface by default) at the port (0 picks a free one). Returns the error text
    // when it cannot; nothing on success.
    std::optional<QString> listen(quint16 port, const std::optional<HttpTlsCredentials> &tls = std::nullopt,
                                  const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4));
    // Closes the listener and drops every connection at once, except those handed over with detach().
    void stop();

    bool isListening() const;
    bool isTls() const { return m_tls != nullptr; }
    // The bound port while listening, else 0.
    quint16 port() const;
    // The bound address ("0.0.0.0") while listening, else empty.
    QString address() const;
    // Open connections (closing ones not counted).
    int connectionCount() const;
    // Received body bytes that no handler has taken yet, over all connections (socket buffers included).
    qint64 bufferedBytes() const;

Q_SIGNALS:
    // A connection could not be accepted; the listener keeps running.
    void listenError(const QString &error);

private:
    class Listener;

    struct Tracked
    {
        QPointer<HttpConnection> connection;
        quint32 address = 0; // the peer's IPv4 address
        quint64 serial = 0;  // accept order
    };

    void accept(qintptr descriptor);
    // Makes room for a connection from `address`: true when there is room or a connection gave way for it.
    bool makeRoom(quint32 address);
    std::vector<HttpConnection *> liveConnections() const;
    const std::vector<Tracked> &openConnections() const;
    void notePressure(bool refused);
    void logPressure();

    HttpHandler m_handler;
    HttpServerLimits m_limits;
    std::unique_ptr<Listener> m_listener;
    std::shared_ptr<const TlsSessionContext> m_tls;
    mutable std::vector<Tracked> m_connections;
    quint64 m_nextSerial = 0;
    // Refusals and evictions since the last log line about them: a flood is logged as a count, not line by line.
    int m_refusedSinceLog = 0;
    int m_evictedSinceLog = 0;
    QTimer m_pressureLogTimer;
};

} // namespace tembrel
