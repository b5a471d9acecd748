#include "platform/http/http_server.h"

#include "platform/http/http_connection.h"
#include "platform/log/log.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tembrel {

namespace {

// TCP keep-alive finds a vanished peer (about two minutes) without a time-out that would end a paused upload.
constexpr int kTcpKeepAliveIdleSeconds = 60;
constexpr int kTcpKeepAliveIntervalSeconds = 10;
constexpr int kTcpKeepAliveProbes = 6;

void configureSocket(QTcpSocket &socket)
{
    socket.setReadBufferSize(kSocketReadBufferBytes);
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = static_cast<int>(socket.socketDescriptor());
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kTcpKeepAliveIdleSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kTcpKeepAliveIntervalSeconds, sizeof(int));
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kTcpKeepAliveProbes, sizeof(int));
}

std::optional<QString> tlsConfiguration(const HttpTlsCredentials &credentials, QSslConfiguration &config)
{
    if (!QSslSocket::supportsSsl())
        return QStringLiteral("TLS is not available");
    const QSslCertificate certificate(credentials.certificatePem, QSsl::Pem);
    if (certificate.isNull())
        return QStringLiteral("invalid TLS certificate");
    QSslKey key(credentials.privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        key = QSslKey(credentials.privateKeyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull())
        return QStringLiteral("invalid TLS private key");
    config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return std::nullopt;
}

} // namespace

// Hands every accepted descriptor to the server, which makes the socket itself (plain or TLS).
class HttpServer::Listener : public QTcpServer
{
public:
    explicit Listener(HttpServer &server) : m_server(server) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_server.accept(descriptor); }

private:
    HttpServer &m_server;
};

HttpServer::HttpServer(HttpHandler handler, HttpServerLimits limits, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits)
{
}

HttpServer::~HttpServer()
{
    stop();
}

std::optional<QString> HttpServer::listen(quint16 port, const std::optional<HttpTlsCredentials> &tls)
{
    if (m_listener)
        return QStringLiteral("already listening on port %1").arg(this->port());
    std::optional<QSslConfiguration> config;
    if (tls) {
        config.emplace();
        if (auto error = tlsConfiguration(*tls, *config))
            return error;
    }
    auto listener = std::make_unique<Listener>(*this);
    if (!listener->listen(QHostAddress::AnyIPv4, port))
        return listener->errorString();
    connect(listener.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        const QString error = m_listener->errorString();
        logLine(QStringLiteral("http"), QStringLiteral("accept failed: %1").arg(error));
        Q_EMIT listenError(error);
    });
    m_tls = std::move(config);
    m_listener = std::move(listener);
    return std::nullopt;
}

void HttpServer::stop()
{
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    for (HttpConnection *connection : liveConnections())
        connection->abortNow();
    m_connections.clear();
}

bool HttpServer::isListening() const
{
    return m_listener != nullptr;
}

quint16 HttpServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

QString HttpServer::address() const
{
    return m_listener ? m_listener->serverAddress().toString() : QString();
}

std::vector<HttpConnection *> HttpServer::liveConnections() const
{
    std::erase_if(m_connections, [](const QPointer<HttpConnection> &c) { return c.isNull(); });
    std::vector<HttpConnection *> live;
    for (const QPointer<HttpConnection> &connection : m_connections)
        live.push_back(connection.data());
    return live;
}

int HttpServer::connectionCount() const
{
    return static_cast<int>(liveConnections().size());
}

qint64 HttpServer::bufferedBytes() const
{
    qint64 total = 0;
    for (const HttpConnection *connection : liveConnections())
        total += connection->bufferedBytes();
    return total;
}

void HttpServer::accept(qintptr descriptor)
{
    if (connectionCount() >= m_limits.maxConnections) {
        logLine(QStringLiteral("http"),
                QStringLiteral("connection limit (%1) reached: refused a connection").arg(m_limits.maxConnections));
        ::close(static_cast<int>(descriptor));
        return;
    }
    QTcpSocket *socket = m_tls ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        const QString error = socket->errorString();
        logLine(QStringLiteral("http"), QStringLiteral("accept failed: %1").arg(error));
        delete socket;
        ::close(static_cast<int>(descriptor));
        Q_EMIT listenError(error);
        return;
    }
    configureSocket(*socket);
    if (m_tls)
        static_cast<QSslSocket *>(socket)->setSslConfiguration(*m_tls);
    m_connections.push_back(new HttpConnection(socket, m_tls.has_value(), m_limits, m_handler, this));
}

} // namespace tembrel
