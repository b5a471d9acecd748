/*
 * Drives the receive server and the send client through one shared state. Starting, switching the
 * protocol and renewing the TLS identity each put a closure on m_chain, which reaches startServer,
 * switchProtocol or renewTlsIdentity through runOnChain when its turn comes. m_https decides which
 * protocol the sender record m_self carries, and m_self decides whether a switch restarts the
 * server or only hands it a context. stop() does not queue: it sets m_stopped at once, and jobs
 * check that flag again after their waits. Since the service may be destroyed during a wait, jobs
 * hold a QPointer and test it before they touch members again.
 */
#include "core/services/transfer/service/transfer_service.h"

#include "core/services/discovery/records/tem_device_type.h"
#include "core/services/security/tls_identity.h"
#include "core/services/transfer/service/default_receive_folder.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/log/log.h"
#include "platform/settings/settings_store.h"

#include <QPointer>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("transfer");

QString stoppedText()
{
    return QStringLiteral("TransferService stopped");
}

// A job of the chain: runs only while the service exists and has not been stopped.
QCoro::Task<> runOnChain(QPointer<TransferService> self, std::function<QCoro::Task<>(TransferService &)> job)
{
    if (!self || self->isStopped())
        throw StateError(stoppedText());
    // The job is held by value in this coroutine's frame, so its closure and captures outlive the
    // coroutine it returns.
    co_await job(*self);
}

} // namespace

TransferService::TransferService(std::unique_ptr<TransferHttpServer> server, std::unique_ptr<TransferClient> client,
                                 std::shared_ptr<TlsIdentity> tls, std::shared_ptr<SettingsStore> historyStore,
                                 std::shared_ptr<DiscoveryLink> discovery, QObject *parent)
    : QObject(parent), m_historyStore(std::move(historyStore)), m_server(std::move(server)),
      m_client(std::move(client)), m_tls(std::move(tls)), m_discovery(std::move(discovery))
{
}

TransferService::~TransferService() = default;

std::optional<QString> TransferService::localIp() const
{
    return m_discovery ? m_discovery->localIp() : std::nullopt;
}

void TransferService::checkRunning() const
{
    if (m_stopped)
        throw StateError(stoppedText());
}

quint16 TransferService::port() const
{
    return m_server->actualPort();
}

void TransferService::setIdentity(const LocalDeviceInfo &identity, const QString &protocol)
{
    // An empty model is named as none to peers.
    std::optional<QString> model = identity.deviceModel;
    if (model && model->isEmpty())
        model.reset();

    // The record takes the raw model from the identity, so the next line overwrites it with the
    // cleaned one. That copy must come before the snapshot moves the model away.
    SenderInfo self = SenderInfo::of(identity.asPeer(protocol));
    self.deviceModel = model;
    m_self = std::move(self);

    LocalDeviceInfoSnapshot snapshot;
    snapshot.alias = identity.alias;
    snapshot.fingerprint = identity.fingerprint;
    snapshot.deviceModel = std::move(model);
    snapshot.deviceType = TemDeviceTypeX::toWire(identity.deviceType);
    snapshot.avatarHash = identity.avatarHash;
    snapshot.avatar = identity.avatarBytes;
    snapshot.emoji = identity.emoji;
    snapshot.colorTag = identity.colorTag;
    m_server->setLocalInfo(std::move(snapshot));
}

QString TransferService::ownProtocol() const
{
    // An unset m_https compares unequal to true, so "http" is given before the first switch as
    // well as after a failed one.
    return m_https == true ? QStringLiteral("https") : QStringLiteral("http");
}

void TransferService::renewOwnProtocol()
{
    // Without a record there is nothing to renew: setIdentity is given ownProtocol() when it
    // builds one.
    if (m_self)
        m_self->protocol = ownProtocol();
}

QCoro::Task<> TransferService::start(LocalDeviceInfo identity)
{
    logLine(kArea, QStringLiteral("start() called — alias=\"%1\"").arg(identity.alias));
    // Checked here so that a stopped service keeps its identity and subscription unchanged;
    // runOnChain checks again, because stop() may come while the job is queued.
    checkRunning();
    // An HTTPS switch may have come first.
    setIdentity(identity, ownProtocol());
    // A repeated start() keeps the subscription it has; a second one would add each registering
    // peer to m_peers twice.
    if (!m_registrations.isActive())
        m_registrations =
            m_server->registerRequests().subscribe(this, [this](const SenderInfo &peer) { onPeerRegistered(peer); });
    // Built before the co_await: g++ 12 destroys a capturing lambda inside a co_await expression once too often.
    auto queued = m_chain.run([self = QPointer<TransferService>(this)] {
        return runOnChain(self, [](TransferService &service) { return service.startServer(); });
    });
    co_await std::move(queued);
}

QCoro::Task<> TransferService::passServingGate()
{
    // Jobs run one at a time, so the first listening job waits for the gate and later ones find it passed.
    const auto gate = std::exchange(m_servingGate, {});
    if (!gate)
        co_return;
    QPointer<TransferService> self(this);
    // The closure stays in the local variable while its coroutine runs, since the member was
    // emptied by the exchange.
    co_await gate();
    if (!self)
        throw StateError(stoppedText());
    // A stop() during the gate's wait must end the job here, or the caller would go on to start a
    // disposed server.
    checkRunning();
}

QCoro::Task<> TransferService::startServer()
{
    // An earlier job may have started the server already: start() sets m_self before its own job
    // runs, so a switch queued ahead of it performs a full restart.
    if (m_server->isListening()) {
        logLine(kArea, QStringLiteral("HTTP server already running on port %1").arg(port()));
        co_return;
    }
    QPointer<TransferService> self(this);
    co_await passServingGate();
    co_await m_server->start();
    if (!self)
        co_return;
    logLine(kArea, QStringLiteral("HTTP server up on port %1").arg(port()));
}

void TransferService::updateLocalInfo(const LocalDeviceInfo &identity)
{
    setIdentity(identity, ownProtocol());
    logLine(kArea, QStringLiteral("local identity refreshed — alias=\"%1\"").arg(identity.alias));
}

QCoro::Task<> TransferService::stop()
{
    if (m_stopped)
        co_return;
    // Set before the first wait, so that jobs still queued or suspended see it. A second stop()
    // returns at once, without waiting for the first to finish.
    m_stopped = true;
    QPointer<TransferService> self(this);
    m_registrations.cancel();
    co_await m_server->dispose();
    if (!self)
        co_return;
    co_await m_client->close();
    if (!self)
        co_return;
    m_peers.close();
}

QCoro::Task<> TransferService::setUseHttps(bool useHttps)
{
    return m_chain.run([self = QPointer<TransferService>(this), useHttps] {
        return runOnChain(self, [useHttps](TransferService &service) { return service.switchProtocol(useHttps); });
    });
}

QCoro::Task<> TransferService::resetTlsIdentity(bool restartAsHttps)
{
    return m_chain.run([self = QPointer<TransferService>(this), restartAsHttps] {
        return runOnChain(
            self, [restartAsHttps](TransferService &service) { return service.renewTlsIdentity(restartAsHttps); });
    });
}

QCoro::Task<bool> TransferService::restartServer(std::optional<TlsServerContext> context)
{
    // m_self is filled by setIdentity, which start() calls before queueing its job.
    if (!m_self) {
        // Not started yet: the server keeps the context and listens with it when start() comes, with this
        // device's identity in place.
        m_server->setSecurityContext(std::move(context));
        co_return false;
    }
    QPointer<TransferService> self(this);
    try {
        co_await m_server->stop();
    } catch (...) {
        // A stop that fails leaves nothing listening that the start below could not replace.
    }
    if (!self)
        throw StateError(stoppedText());
    checkRunning();
    m_server->setSecurityContext(std::move(context));
    // A switch can be the first job to listen, so it has to pass the gate as startServer does.
    co_await passServingGate();
    co_await m_server->start();
    if (!self)
        throw StateError(stoppedText());
    co_return true;
}

QCoro::Task<> TransferService::switchProtocol(bool useHttps)
{
    // An unset state differs from both values: a first setUseHttps(false) still goes through, and
    // so does repeating a switch that failed. Only a value equal to the last one set returns here.
    if (m_https == useHttps)
        co_return;
    // Set before the waits, so that a start() arriving while the TLS identity loads builds its
    // sender record with the new protocol.
    m_https = useHttps;
    QPointer<TransferService> self(this);
    try {
        std::optional<TlsServerContext> context;
        if (useHttps) {
            const TlsMaterial material = co_await m_tls->loadOrCreate(localIp());
            if (!self)
                throw StateError(stoppedText());
            checkRunning();
            context = material.buildServerContext();
        }
        // Throws if the service was destroyed during its waits, which is why the members below are
        // used without another test of self.
        const bool restarted = co_await restartServer(std::move(context));
        renewOwnProtocol();
        if (m_discovery)
            m_discovery->setUseHttps(useHttps);
        const QString protocol = useHttps ? QStringLiteral("HTTPS") : QStringLiteral("HTTP");
        if (restarted)
            logLine(kArea, QStringLiteral("server restarted on port %1 (%2)").arg(port()).arg(protocol));
        else
            logLine(kArea, QStringLiteral("server not started yet; it will listen with %1").arg(protocol));
    } catch (...) {
        logLine(kArea, QStringLiteral("setUseHttps restart failed: %1").arg(errorText(std::current_exception())));
        if (self) {
            // Forgetting the state lets the next switch to either value try again; the sender
            // record falls back to "http".
            m_https.reset();
            renewOwnProtocol();
        }
        throw;
    }
}

QCoro::Task<> TransferService::renewTlsIdentity(bool restartAsHttps)
{
    QPointer<TransferService> self(this);
    const TlsMaterial material = co_await m_tls->regenerate(localIp());
    if (!self)
        throw StateError(stoppedText());
    // The server's context is left alone in this case, so a running server is not interrupted.
    if (!restartAsHttps) {
        logLine(kArea, QStringLiteral("TLS identity regenerated (fingerprint=%1)").arg(material.fingerprint));
        co_return;
    }
    m_https = true;
    renewOwnProtocol();
    try {
        // Called directly because switchProtocol would return early when HTTPS is already on,
        // leaving the old certificate in use.
        const bool restarted = co_await restartServer(material.buildServerContext());
        if (m_discovery)
            m_discovery->setUseHttps(true);
        if (restarted)
            logLine(kArea,
                    QStringLiteral("TLS identity regenerated and HTTPS server restarted on port %1").arg(port()));
        else
            logLine(kArea, QStringLiteral("TLS identity regenerated; the server will listen with it when started"));
    } catch (...) {
        logLine(kArea, QStringLiteral("resetTlsIdentity restart failed: %1").arg(errorText(std::current_exception())));
        throw;
    }
}

QCoro::Task<TransferSendCompleted> TransferService::sendFiles(QList<SendFile> files, DiscoveredDevice target,
                                                              bool compressed, int parallelLimit,
                                                              std::optional<QString> pin, PinPrompt onPin)
{
    // Sending needs only the sender record, not a listening server, and does not wait for the
    // chain.
    if (!m_self)
        throw StateError(QStringLiteral("TransferService not started yet"));
    co_return co_await m_client->sendFiles(std::move(files), std::move(target), compressed, parallelLimit,
                                           std::move(pin), std::move(onPin), *m_self);
}

void TransferService::onPeerRegistered(const SenderInfo &peer)
{
    // The stream is closed at the end of stop(), after which a late registration is dropped.
    if (!m_peers.isClosed())
        m_peers.add(peer);
}

QString TransferService::defaultDestinationDir()
{
    return defaultReceiveFolder();
}

QCoro::Task<> startServerSafely(std::shared_ptr<TransferService> service, LocalDeviceInfo identity)
{
    // Copied because the identity is moved into start(), while the failure log still needs both
    // values.
    const QString alias = identity.alias;
    const QString fingerprint = identity.fingerprint;
    try {
        co_await service->start(std::move(identity));
    } catch (...) {
        const QString error = errorText(std::current_exception());
        // The three-argument arg() fills all places in one pass, so an alias containing "%2" is
        // logged as it stands.
        logLine(kArea, QStringLiteral("FATAL: server start failed (alias=\"%1\" fingerprint=%2): %3")
                           .arg(alias, fingerprint, error));
        logLine(kArea, QStringLiteral("stack: %1").arg(noStackTrace()));
        logLine(kArea, QStringLiteral("receivers on this device will NOT answer GET /info. Diagnosis: check the "
                                      "FATAL line above — most likely bind failure (port 54317 taken by another "
                                      "process) or platform firewall blocking the bind."));
    }
}

} // namespace tembrel
