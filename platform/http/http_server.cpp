/*
 * Accepts TCP connections, decides whether each may stay and wraps it in an HttpConnection with
 * the handler and limits. A descriptor goes from the listener to accept(), through makeRoom(),
 * into a configured socket and then into the tracked list. The counts, the eviction choice and
 * stop() all work from that list, which openConnections() prunes as it is read. A reference it
 * returned must therefore not be used across another call that prunes.
 */
#include "platform/http/http_server.h"

#include "platform/http/http_connection.h"
#include "platform/http/native_socket.h"
#include "platform/http/tls_session.h"
#include "platform/log/log.h"

#include <QHash>
#include <QTcpServer>

#include <algorithm>
#include <tuple>

namespace tembrel {

namespace {

// TCP keep-alive finds a vanished peer (about two minutes) without a time-out that would end a paused upload.
constexpr int kTcpKeepAliveIdleSeconds = 60;
// With the idle time, a silent peer is given up after about 60 + 6 * 10 = 120 seconds.
constexpr int kTcpKeepAliveIntervalSeconds = 10;
constexpr int kTcpKeepAliveProbes = 6;

void configureSocket(QTcpSocket &socket)
{
    // Bounds what Qt reads ahead of the parser; past it the data stays in the kernel, whose full
    // buffer makes the sender wait.
    socket.setReadBufferSize(kSocketReadBufferBytes);
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    native_socket::setKeepAlive(socket.socketDescriptor(), kTcpKeepAliveIdleSeconds, kTcpKeepAliveIntervalSeconds,
                                kTcpKeepAliveProbes);
}

} // namespace

// Hands every accepted descriptor to the server, which makes its socket (and, for TLS, its session) itself.
class HttpServer::Listener : public QTcpServer
{
public:
    explicit Listener(HttpServer &server) : m_server(server) {}

protected:
    // The base version is not called, so Qt makes no socket and queues no pending connection; the
    // descriptor is accept()'s to adopt or close.
    void incomingConnection(qintptr descriptor) override { m_server.accept(descriptor); }

private:
    HttpServer &m_server;
};

HttpServer::HttpServer(HttpHandler handler, HttpServerLimits limits, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits)
{
    m_pressureLogTimer.setSingleShot(true);
    // Reports what was counted during the interval. A quiet interval logs nothing and leaves the
    // timer stopped, so the next refusal or eviction is logged at once.
    connect(&m_pressureLogTimer, &QTimer::timeout, this, [this] {
        if (m_refusedSinceLog > 0 || m_evictedSinceLog > 0)
            logPressure();
    });
}

HttpServer::~HttpServer()
{
    // Done here while the connection list, limits and handler still exist; the QObject base is
    // destroyed only after them.
    stop();
}

std::optional<QString> HttpServer::listen(quint16 port, const std::optional<HttpTlsCredentials> &tls,
                                          const QHostAddress &address)
{
    if (m_listener)
        return QStringLiteral("already listening on port %1").arg(this->port());
    // The context and the listener stay in locals until the bind has succeeded, so a failed
    // listen() leaves the server as it was and can be tried again.
    std::shared_ptr<const TlsSessionContext> context;
    if (tls) {
        QString error;
        context = TlsSessionContext::create(*tls, error);
        if (!context)
            return error;
    }
    auto listener = std::make_unique<Listener>(*this);
    listener->setListenBacklogSize(kListenBacklog);
    if (!listener->listen(address, port))
        return listener->errorString();
    // Qt stops accepting after a failed accept (no descriptors left, say); the listener rests and goes on.
    connect(listener.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        const QString error = m_listener->errorString();
        logLine(QStringLiteral("http"), QStringLiteral("accept failed: %1").arg(error));
        Q_EMIT listenError(error);
        // The listener is the timer's context object, so a stop() during the rest cancels the call
        // and the captured raw pointer is not used after deletion.
        QTimer::singleShot(kAcceptRetryDelay, m_listener.get(),
                           [listener = m_listener.get()] { listener->resumeAccepting(); });
    });
    m_tls = std::move(context);
    m_listener = std::move(listener);
    return std::nullopt;
}

void HttpServer::stop()
{
    // The listener goes first, so no connection can come in while the open ones are being aborted.
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    // The loop runs over a separate vector, so a change to m_connections during abortNow() does
    // not disturb it.
    for (HttpConnection *connection : liveConnections())
        connection->abortNow();
    m_connections.clear();
    m_pressureLogTimer.stop();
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

const std::vector<HttpServer::Tracked> &HttpServer::openConnections() const
{
    // Pruning inside a const method is why the list is mutable. The QPointer is null once its
    // connection has been deleted, so that test must come before isOpen().
    std::erase_if(m_connections, [](const Tracked &t) { return t.connection.isNull() || !t.connection->isOpen(); });
    return m_connections;
}

std::vector<HttpConnection *> HttpServer::liveConnections() const
{
    std::vector<HttpConnection *> live;
    for (const Tracked &tracked : openConnections())
        live.push_back(tracked.connection.data());
    return live;
}

int HttpServer::connectionCount() const
{
    return static_cast<int>(openConnections().size());
}

qint64 HttpServer::bufferedBytes() const
{
    qint64 total = 0;
    for (const HttpConnection *connection : liveConnections())
        total += connection->bufferedBytes();
    return total;
}

void HttpServer::logPressure()
{
    logLine(QStringLiteral("http"), QStringLiteral("connection limits (%1, %2 per address) reached: %3 refused, %4 "
                                                   "closed to make room")
                                        .arg(m_limits.maxConnections)
                                        .arg(m_limits.maxConnectionsPerAddress)
                                        .arg(m_refusedSinceLog)
                                        .arg(m_evictedSinceLog));
    m_refusedSinceLog = 0;
    m_evictedSinceLog = 0;
    // Opens the next interval, during which notePressure() only counts.
    m_pressureLogTimer.start(kPressureLogInterval);
}

void HttpServer::notePressure(bool refused)
{
    ++(refused ? m_refusedSinceLog : m_evictedSinceLog);
    // The first event is logged at once and starts the interval; later ones wait for the timer.
    // 500 refusals within ten seconds give one line with 1 and a second with 499.
    if (!m_pressureLogTimer.isActive())
        logPressure();
}

bool HttpServer::makeRoom(quint32 address)
{
    // The victim pointer below points into this list, so nothing may prune or extend it before
    // evict() is called.
    const std::vector<Tracked> &open = openConnections();
    QHash<quint32, int> perAddress;
    for (const Tracked &tracked : open)
        ++perAddress[tracked.address];
    const int held = perAddress.value(address);
    const bool addressFull = held >= m_limits.maxConnectionsPerAddress;
    if (!addressFull && static_cast<int>(open.size()) < m_limits.maxConnections)
        return true;
    // Past its share an address may only close an idle connection of its own. At the cap any idle connection may
    // go, and a busier one only from an address that would still hold more than the newcomer's after the swap, so a
    // flood's new connections never push out those of quieter addresses (they are refused instead, which is cheap).
    const auto mayGiveWay = [&](const Tracked &tracked) {
        const HttpConnection::Standing standing = tracked.connection->standing();
        if (addressFull)
            return tracked.address == address && standing == HttpConnection::Standing::Idle;
        // If the newcomer's address holds 3, a busy connection may go only from an address holding
        // 5 or more. An authorised body stays whatever the counts are.
        return standing == HttpConnection::Standing::Idle ||
               (standing != HttpConnection::Standing::Authorised && perAddress.value(tracked.address) > held + 1);
    };
    const auto rank = [&](const Tracked &tracked) {
        // Tuples compare from left to right and the smallest gives way. The count is negated so
        // that an address with 40 (-40) comes before one with 10 (-10); the lower serial is the
        // older connection. The cast makes the order of Standing's values part of this rule.
        return std::tuple(static_cast<int>(tracked.connection->standing()), -perAddress.value(tracked.address),
                          tracked.serial);
    };
    const Tracked *victim = nullptr;
    for (const Tracked &tracked : open) {
        if (mayGiveWay(tracked) && (!victim || rank(tracked) < rank(*victim)))
            victim = &tracked;
    }
    // Only reached when a limit is hit: no victim counts as a refusal, a victim as an eviction.
    notePressure(victim == nullptr);
    if (!victim)
        return false;
    // The entry itself stays in the list until openConnections() finds the connection no longer
    // open.
    victim->connection->evict();
    return true;
}

// The descriptor belongs to this method until a QTcpSocket adopts it, so both early returns close
// it.
void HttpServer::accept(qintptr descriptor)
{
    // Peers without a readable IPv4 address all come back as 0 and so share one per-address
    // allowance.
    const quint32 address = native_socket::peerIPv4(descriptor);
    // Decided before a socket or TLS session is made, so a refusal costs little more than closing
    // the descriptor.
    if (!makeRoom(address)) {
        native_socket::close(descriptor);
        return;
    }
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        // Copied before the socket is deleted. The socket did not adopt the descriptor, so
        // deleting it would not close that.
        const QString error = socket->errorString();
        logLine(QStringLiteral("http"), QStringLiteral("accept failed: %1").arg(error));
        delete socket;
        native_socket::close(descriptor);
        Q_EMIT listenError(error);
        return;
    }
    // Needs the adopted descriptor, since keep-alive timing is set on the system handle.
    configureSocket(*socket);
    std::unique_ptr<TlsSession> tls;
    if (m_tls)
        tls = std::make_unique<TlsSession>(m_tls);
    m_connections.push_back(
        Tracked{new HttpConnection(socket, std::move(tls), m_limits, m_handler, this), address, m_nextSerial++});
}

} // namespace tembrel
