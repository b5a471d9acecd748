#pragma once

#include "platform/http/http_handler.h"
#include "platform/http/http_server_limits.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

class HttpConnection;

// A certificate and its private key, both PEM.
struct HttpTlsCredentials
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// Our HTTP/1.1 server: listens on all IPv4 interfaces, plain or TLS, and runs the handler once per request.
// Accept and handshake errors are logged and it keeps going; accept errors are also signalled. Event-loop thread
// only.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(HttpHandler handler, HttpServerLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    // Binds 0.0.0.0 at the port (0 picks a free one). Returns the error text when it cannot; nothing on success.
    std::optional<QString> listen(quint16 port, const std::optional<HttpTlsCredentials> &tls = std::nullopt);
    // Closes the listener and drops every connection at once, except those handed over with detach().
    void stop();

    bool isListening() const;
    bool isTls() const { return m_tls.has_value(); }
    // The bound port while listening, else 0.
    quint16 port() const;
    // The bound address ("0.0.0.0") while listening, else empty.
    QString address() const;
    int connectionCount() const;
    // Received body bytes that no handler has taken yet, over all connections (socket buffers included).
    qint64 bufferedBytes() const;

Q_SIGNALS:
    // A connection could not be accepted; the listener keeps running.
    void listenError(const QString &error);

private:
    class Listener;

    void accept(qintptr descriptor);
    std::vector<HttpConnection *> liveConnections() const;

    HttpHandler m_handler;
    HttpServerLimits m_limits;
    std::unique_ptr<Listener> m_listener;
    std::optional<QSslConfiguration> m_tls;
    mutable std::vector<QPointer<HttpConnection>> m_connections;
};

} // namespace tembrel
