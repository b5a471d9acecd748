/*
 * Holds the state behind multicast discovery: the bound listeners, the announcement to send, two
 * timers and what was last learnt of the network. start() and refreshNetwork() fill the network
 * fields, and the getters only read them. The timers read m_currentAnnounce when they fire, so
 * replacing it needs no restart. m_stopped is set in stop() and never cleared. No lock guards
 * these fields.
 */
#pragma once

#include "core/services/discovery/native/discovery_transport.h"
#include "core/services/discovery/native/network_interfaces.h"
#include "core/services/discovery/records/protocol.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <vector>

namespace tembrel {

// The schedule's durations; tests shorten them.
struct DiscoveryTransportTimings
{
    // With the defaults, the schedule sends ten times in its first 5 s (10 × 500 ms), then once
    // every 3 s.
    std::chrono::milliseconds fastInterval{500};
    int fastTicks = 10;
    std::chrono::milliseconds slowInterval{3000};
    // An unchanged network is not rebound sooner than this after a failed bind.
    std::chrono::milliseconds rebindHoldOff{5000};
};

// The UDP multicast transport: one listener per usable interface on the discovery group, and announcements
// sent out of every usable interface from short-lived sockets.
class NativeDiscoveryTransport final : public QObject, public DiscoveryTransport
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = TembrelProtocol::kPort;
    static inline const QHostAddress kGroup{QStringLiteral("224.0.0.167")};

    // Only connects the timers; nothing is bound or sent before start().
    explicit NativeDiscoveryTransport(DiscoveryTransportTimings timings = {}, QObject *parent = nullptr);
    ~NativeDiscoveryTransport() override;

    QCoro::Task<> start(AnnounceMessage announce) override;
    QCoro::Task<> stop() override;
    EventStream<IncomingAnnounce> incoming() const override { return m_incoming.stream(); }
    void broadcast(AnnounceMessage announce) override;
    void burstBroadcast(int count, std::chrono::milliseconds interval) override;
    QCoro::Task<bool> refreshNetwork(bool force, AnnounceMessage announce) override;
    std::optional<QString> localIp() const override { return m_localIp; }
    QStringList usableAddresses() const override { return m_usableAddresses; }
    const std::optional<AnnounceMessage> &currentAnnounce() const override { return m_currentAnnounce; }
    // Sends nothing itself; the next tick and the filter for this device's own datagrams use the
    // new value.
    void setCurrentAnnounce(AnnounceMessage announce) override { m_currentAnnounce = std::move(announce); }

private:
    struct IfaceSocket
    {
        QUdpSocket *socket = nullptr; // child of the transport; released with deleteLater
        QString ifaceName;
    };

    void bindListeners();
    void bindListener(const QHostAddress &address, const std::optional<NetInterface> &iface);
    void closeListeners();
    void onDatagram(QUdpSocket *socket);
    void sendNow(const AnnounceMessage &announce);
    void sendCurrent();
    void scheduleAdaptiveAnnounce();
    void onAnnounceTick();
    void onBurstTick();
    std::optional<QString> resolveLocalIp() const;
    void recordNetwork(const QString &signature, const QList<NetInterface> &real);

    const DiscoveryTransportTimings m_timings;
    BroadcastStream<IncomingAnnounce> m_incoming{QStringLiteral("discovery")};
    std::vector<IfaceSocket> m_listeners;
    std::optional<AnnounceMessage> m_currentAnnounce;
    std::optional<QString> m_localIp;
    // Chosen together with m_preferredAddress in bindListeners(); unset when no real interface was
    // listed.
    std::optional<NetInterface> m_preferredInterface;
    QHostAddress m_preferredAddress{QHostAddress::AnyIPv4};
    QTimer m_announceTimer;
    // Fast ticks still to come; at 0 the schedule is on the slow interval.
    int m_fastTicksLeft = 0;
    QTimer m_burstTimer;
    int m_burstRemaining = 0;
    // Serves only to number and thin out the log lines about sends.
    int m_sentCount = 0;
    bool m_stopped = false;
    // Unset until a network is recorded, and so equal to no signature: the first comparison finds
    // a change.
    std::optional<QString> m_signature;
    QStringList m_usableAddresses;
    // Set when a rebind in refreshNetwork() fails and cleared when one succeeds; a failure in
    // start() leaves it alone.
    std::optional<std::chrono::steady_clock::time_point> m_lastBindFailure;
};

} // namespace tembrel
