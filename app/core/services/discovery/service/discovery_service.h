#pragma once

#include "core/services/discovery/native/discovery_transport.h"
#include "core/services/discovery/records/local_device_info.h"
#include "core/services/discovery/service/answer_rate_limit.h"
#include "core/services/discovery/service/discovery_state.h"
#include "core/services/discovery/service/http_discovery.h"
#include "core/services/discovery/service/merge_probe_limit.h"
#include "core/services/discovery/service/peer_table.h"
#include "platform/async/broadcast_stream.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tembrel {

// The service's durations and bounds; tests shorten them.
struct DiscoveryServiceTimings
{
    // A /24 holds at most 254 other hosts; twice that leaves room for peers of the wider private /16 and for
    // registrations from anywhere, while made-up peers in fresh datagrams cannot grow the table without end.
    int maxPeers = 512;
    // Answers to announcements. A peer is answered at most once per answer throttle anyway, so the per-source
    // budget only holds back an address that names new peers all the time. The total answers a full /24 that
    // starts at once within a few seconds; past it, what waits is a repeat that loses nothing, since peers also
    // hear this device's own announcements, and a peer held back is answered at a later announcement.
    AnswerRate answers;
    // Registrations under way at once, each a connection for up to two time limits (one per scheme): past it an
    // announcement is left unanswered like one past the answer rate, which alone would let a flood from many
    // addresses hold hundreds of connections.
    int maxRegistrationsInFlight = 32;
    // Probes of merged peers beyond the local /24, bounded like the answers: a flood of made-up peers from
    // addresses across the private /16 would otherwise open connections without end. A peer not probed for want
    // of room is probed at a later announcement.
    MergeProbeBounds mergeProbes;
    // Held-back answers and probes and dropped peers are logged at most once per this.
    std::chrono::milliseconds noteInterval{10000};

    std::chrono::milliseconds startRetry{5000};
    std::chrono::milliseconds scanInterval{5000};
    std::array<std::chrono::milliseconds, 2> startupRescans{std::chrono::milliseconds(1000),
                                                            std::chrono::milliseconds(3000)};
    std::chrono::milliseconds cleanupInterval{5000};
    std::chrono::milliseconds peerTtl{20000};
    std::chrono::milliseconds confirmedPeerTtl{80000};
    std::chrono::milliseconds livenessFast{3000};
    std::chrono::milliseconds livenessSlow{30000};
    int livenessFastPasses = 5;
    std::chrono::milliseconds networkCheck{1000};
    std::chrono::milliseconds answerThrottle{2000};
    std::chrono::milliseconds mergeProbeThrottle{5000};
    std::chrono::milliseconds probedAtMaxAge{60000};
    std::chrono::milliseconds probeLimit{2000};
    // Waits before each send of the start-up burst, one after another.
    std::array<std::chrono::milliseconds, 5> startupBurst{
        std::chrono::milliseconds(0), std::chrono::milliseconds(30), std::chrono::milliseconds(100),
        std::chrono::milliseconds(400), std::chrono::milliseconds(1500)};
};

// The HTTP side of discovery; tests replace it.
struct DiscoveryHttp
{
    std::function<std::unique_ptr<SubnetScan>(const QString &localIp, SubnetScan::ProgressHandler, bool useHttps)>
        scan = [](const QString &localIp, SubnetScan::ProgressHandler progress, bool useHttps) {
            return scanSubnet(localIp, std::move(progress), useHttps);
        };
    std::function<QCoro::Task<std::optional<HttpScanResult>>(QString target, int port, std::chrono::milliseconds limit,
                                                             bool useHttps, std::stop_token halt)>
        probe = [](QString target, int port, std::chrono::milliseconds limit, bool useHttps, std::stop_token halt) {
            return probeSingle(std::move(target), port, limit, useHttps, std::move(halt));
        };
    std::function<QCoro::Task<bool>(QString address, int port, QString protocol, Json body, std::stop_token halt)>
        registerWith = [](QString address, int port, QString protocol, Json body, std::stop_token halt) {
            return registerWithPeer(std::move(address), port, std::move(protocol), std::move(body), std::move(halt));
        };
};

// The discovery engine: the table of known peers, fed by multicast announcements, the HTTP scan, registrations
// at the receive server and probes; answers announcements, checks peers for liveness, ages them out, follows
// network changes, and publishes what the screens may show as DiscoveryState snapshots. The table, the answers
// and the merge probes are bounded: beyond them the oldest unconfirmed peer goes, and answers and probes are held
// back. Network failures are logged and never reach callers. Once stopped it stays stopped. Event-loop thread only.
class DiscoveryService : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<Timestamp()>;

    static constexpr int kLivenessWorkers = 8;

    explicit DiscoveryService(std::shared_ptr<DiscoveryTransport> transport, DiscoveryServiceTimings timings = {},
                              DiscoveryHttp http = {}, Clock clock = &Timestamp::now, QObject *parent = nullptr);
    ~DiscoveryService() override;

    // Later snapshots only; closed by stop().
    EventStream<DiscoveryState> stream() const { return m_states.stream(); }

    // Starts discovery, or takes the identity as updateSelf when already started. A failed transport start is
    // published as an error state and retried.
    QCoro::Task<> start(LocalDeviceInfo identity);
    QCoro::Task<> stop();
    QCoro::Task<> updateSelf(LocalDeviceInfo identity);
    void onAppResumed();
    void rescan();
    void setUseHttps(bool useHttps);
    // A peer that registered with this device's receive server, or that the user added by its address; listed
    // with this system's protocol version and the kind it names. A registration without a remote address is
    // ignored. With markReachable it passes admission whatever its address and lives longer.
    void registerPeerFromHttp(const PeerIdentity &peer, const std::optional<QString> &ip, bool markReachable = false);
    // The table's current entry for the same peer, or the given device.
    DiscoveredDevice resolveLatest(const DiscoveredDevice &device) const;
    // The identity this device registers with at a peer: every key written, empty texts included, this
    // system's kind ("desktop") and port, in the order of the occasion.
    enum class RegistrationOrder {
        // Answering a peer's announcement: the port and the protocol follow the kind.
        answer,
        // Telling known peers of a new identity: the port and the protocol come last.
        identityChange,
    };
    static Json registrationBody(const LocalDeviceInfo &identity, const QString &protocol, RegistrationOrder order);
    std::optional<QString> localIp() const { return m_transport->localIp(); }

    // How many peers the table holds, the hidden ones included.
    qsizetype peerCount() const { return m_table.size(); }
    bool isStarted() const { return m_started; }
    bool isStopped() const { return m_stopped; }
    // The snapshot that would be published now.
    DiscoveryState currentState() const;

private:
    struct AnnouncedIdentity
    {
        QString alias;
        QString emoji;
        QString colorTag;
        QString avatarHash;
        friend bool operator==(const AnnouncedIdentity &, const AnnouncedIdentity &) = default;
    };

    // Events logged as one line per note interval, counted in between.
    struct Note
    {
        std::optional<Timestamp> lastAt;
        int count = 0;
    };

    QString protocol() const;
    AnnounceMessage announcement() const;
    QStringList localIps() const;
    bool isAdmitted(const QString &ip) const;
    bool onLocalSlash24(const QString &ip) const;

    void publish(DiscoveryState state);
    void flush();
    void emitCurrentState();

    // Stores the device (sanitised here, once) and gives its peer key; none when it was not admitted. A
    // confirmed device passes admission whatever its address and lives longer.
    std::optional<QString> merge(DiscoveredDevice device, bool confirmed = false);
    bool isConfirmed(const QString &key, const DiscoveredDevice &device) const;
    void dropLeastWanted();
    void forget(const QString &key);
    void note(Note &note, const std::function<QString(int count)> &line);
    void startMergeProbe(const QString &ip, int port, MergeProbeLimit::Peer peer);
    void markUnreachable(const QString &ip);
    void markIdUnreachable(const QString &key, const QString &ip);
    void onMulticast(const IncomingAnnounce &record);
    void onHttpScanResult(const HttpScanResult &result);
    void answerViaHttp(const DiscoveredDevice &peer);
    void registerFireAndForget(const QString &ip, int port, const QString &protocol, Json body);
    void notifyKnownPeers();

    void runHttpScan();
    void onScanDone();
    void armLiveness();
    void onLivenessTimer();
    void cleanup();
    void armRetry();

    static QCoro::Task<> probeSinglePeer(QPointer<DiscoveryService> self, QString ip, int port,
                                         MergeProbeLimit::Peer peer);
    static QCoro::Task<> runLivenessPass(QPointer<DiscoveryService> self);
    static QCoro::Task<> livenessThenRearm(QPointer<DiscoveryService> self);
    static QCoro::Task<> refreshNetworkIfNeeded(QPointer<DiscoveryService> self, bool force);
    static QCoro::Task<> startupBurst(QPointer<DiscoveryService> self);

    const std::shared_ptr<DiscoveryTransport> m_transport;
    const DiscoveryServiceTimings m_timings;
    const DiscoveryHttp m_http;
    const Clock m_now;

    PeerTable m_table;
    QSet<QString> m_httpConfirmed;
    QHash<QString, Timestamp> m_answeredAt;
    AnswerRateLimit m_answerLimit;
    Note m_heldBackAnswers;
    int m_registrationsInFlight = 0;
    Note m_busyRegistrations;
    Note m_droppedPeers;
    MergeProbeLimit m_mergeProbes;
    Note m_heldBackProbes;
    // The table changed in something a screen shows since the last snapshot: only then does a flush publish.
    bool m_shownChanged = false;
    HttpScanStatus m_scanStatus;
    std::optional<LocalDeviceInfo> m_identity;
    QString m_ownFingerprint;
    bool m_useHttps = false;
    bool m_starting = false;
    bool m_started = false;
    bool m_stopped = false;
    // Fired by stop() and on destruction: cuts the waits of a running startup burst and aborts the probes and
    // registrations in flight.
    std::stop_source m_halt;
    AnnouncedIdentity m_announced;
    bool m_refreshing = false;
    int m_livenessPassesLeft = 0;

    QTimer m_retryTimer;
    QTimer m_scanTimer;
    QTimer m_cleanupTimer;
    QTimer m_livenessTimer;
    QTimer m_networkTimer;
    Subscription m_incoming;
    std::unique_ptr<SubnetScan> m_scan;
    QElapsedTimer m_scanClock;
    int m_scanFound = 0;

    BroadcastStream<DiscoveryState> m_states{QStringLiteral("discovery")};
};

} // namespace tembrel
