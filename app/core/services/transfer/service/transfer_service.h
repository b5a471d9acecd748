#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/discovery/records/local_device_info.h"
#include "core/services/discovery/records/protocol.h"
#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/records/outbound_events.h"
#include "core/services/transfer/records/sender_info.h"
#include "core/services/transfer/send/file_collector.h"
#include "core/services/transfer/send/transfer_client.h"
#include "core/services/transfer/service/discovery_link.h"
#include "platform/async/broadcast_stream.h"
#include "platform/async/serial_chain.h"
#include "platform/async/subscription.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

class SettingsStore;
class TlsIdentity;

// The one way into the transfer engine: owns the receive server and the send client, gives the server this
// device's identity and starts it, switches it between HTTP and HTTPS, renews the TLS identity, sends, offers the
// controls of both directions and republishes the event streams. Server starts, HTTPS switches and TLS renewals
// run one after another. Once stopped it stays stopped: nothing queued before the stop starts the server again.
// Event-loop thread only.
class TransferService : public QObject
{
    Q_OBJECT

public:
    // The port peers reach this device on, and the one it announces in every prepare-upload.
    static constexpr quint16 kTransferPort = TembrelProtocol::kPort;

    // `tls` makes and keeps the TLS identity; `historyStore` is the settings store the server keeps its history
    // in, held as long as the server; `discovery` gives the local address and is told the protocol (none: no
    // address is known and nobody is told).
    TransferService(std::unique_ptr<TransferHttpServer> server, std::unique_ptr<TransferClient> client,
                    std::shared_ptr<TlsIdentity> tls, std::shared_ptr<SettingsStore> historyStore = {},
                    std::shared_ptr<DiscoveryLink> discovery = {}, QObject *parent = nullptr);
    ~TransferService() override;

    // Other parts read their sessions, history and streams directly.
    TransferHttpServer &server() const { return *m_server; }
    TransferClient &client() const { return *m_client; }

    // Awaited before the server first listens, so that what it checks (the PIN) is known before any peer can ask.
    // A gate that fails fails the start.
    void setServingGate(std::function<QCoro::Task<>()> gate) { m_servingGate = std::move(gate); }

    // Sets the identity and starts the server (on the chain); fails with the server's bind error.
    QCoro::Task<> start(LocalDeviceInfo identity);
    // Renews the identity peers see; the server keeps running.
    void updateLocalInfo(const LocalDeviceInfo &identity);
    // Ends the registrations, disposes the server, closes the client (at most its close wait) and the peers
    // stream.
    QCoro::Task<> stop();
    bool isStopped() const { return m_stopped; }

    // Restarts the server with or without TLS unless it already runs that way; queued on the chain.
    QCoro::Task<> setUseHttps(bool useHttps);
    // Makes a new TLS identity; with `restartAsHttps` the server restarts with it. Queued on the chain.
    QCoro::Task<> resetTlsIdentity(bool restartAsHttps);
    // The protocol the server was last switched to, none before the first switch and after a failed one.
    std::optional<bool> httpsState() const { return m_https; }

    // The local IPv4 address as discovery knows it; none without discovery.
    std::optional<QString> localIp() const;

    // Fails with StateError "TransferService not started yet" until start() has set the identity.
    QCoro::Task<TransferSendCompleted> sendFiles(QList<SendFile> files, DiscoveredDevice target, bool compressed,
                                                 int parallelLimit, std::optional<QString> pin, PinPrompt onPin);

    void cancelOutbound(const QString &sendId) { m_client->cancel(sendId); }
    void pauseOutbound(const QString &sendId) { m_client->pause(sendId); }
    void resumeOutbound(const QString &sendId) { m_client->resume(sendId); }
    SendControlState outboundControlState(const QString &sendId) const { return m_client->controlState(sendId); }

    QCoro::Task<> cancelInbound(const QString &sessionId) { return m_server->cancel(sessionId); }
    void pauseInbound(const QString &sessionId) { m_server->pause(sessionId); }
    void resumeInbound(const QString &sessionId) { m_server->resume(sessionId); }

    // Every peer that posted to this server's register route.
    EventStream<SenderInfo> incomingPeers() const { return m_peers.stream(); }
    EventStream<TransferCompleted> completed() const { return m_server->completed(); }
    EventStream<TransferProgress> progress() const { return m_server->progress(); }
    EventStream<TransferRequest> incomingRequests() const { return m_server->incomingRequests(); }
    // Texts received as clipboard text files.
    EventStream<QString> clipboardReceived() const { return m_server->clipboardText(); }

    // The receive folder: "Downloads/Tembrel recibidos" below HOME, else USERPROFILE (an empty value counts as
    // absent), else the working folder.
    static QString defaultDestinationDir();

private:
    QCoro::Task<> passServingGate();
    QCoro::Task<> startServer();
    QCoro::Task<> switchProtocol(bool useHttps);
    QCoro::Task<> renewTlsIdentity(bool restartAsHttps);
    // Restarts the server with the context; before start() it only keeps the context (false).
    QCoro::Task<bool> restartServer(std::optional<TlsServerContext> context);
    void onPeerRegistered(const SenderInfo &peer);
    void setIdentity(const LocalDeviceInfo &identity, const QString &protocol);
    // "https" once switched to HTTPS, else "http": what this device's sender record says.
    QString ownProtocol() const;
    void renewOwnProtocol();
    // Throws StateError once the service is stopped, so a queued job never brings the server back.
    void checkRunning() const;
    quint16 port() const;

    std::shared_ptr<SettingsStore> m_historyStore; // declared first: destroyed after the server
    std::unique_ptr<TransferHttpServer> m_server;
    std::unique_ptr<TransferClient> m_client;
    std::shared_ptr<TlsIdentity> m_tls;
    std::shared_ptr<DiscoveryLink> m_discovery;
    std::optional<SenderInfo> m_self;
    std::function<QCoro::Task<>()> m_servingGate;
    SerialChain m_chain;
    Subscription m_registrations;
    BroadcastStream<SenderInfo> m_peers{QStringLiteral("transfer")};
    std::optional<bool> m_https;
    bool m_stopped = false;
};

// Starts the service with the identity; a failure is logged with its diagnosis and not retried.
QCoro::Task<> startServerSafely(std::shared_ptr<TransferService> service, LocalDeviceInfo identity);

} // namespace tembrel
