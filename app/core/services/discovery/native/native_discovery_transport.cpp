/*
 * Announces this device on the multicast group and turns datagrams from other devices into a
 * stream. When an interface is usable, start() and refreshNetwork() follow one sequence: bind the
 * listeners, record the network, resolve the local address, send once and restart the schedule.
 * Sending does not depend on the listeners: sendNow() lists the interfaces afresh and uses a new
 * socket for each. Both timers send m_currentAnnounce, while broadcast() sends the announcement it
 * is given. After stop(), m_stopped turns later starts, broadcasts, bursts and refreshes into
 * no-ops.
 */
#include "core/services/discovery/native/native_discovery_transport.h"

#include "core/services/discovery/native/multicast_socket.h"
#include "platform/async/guard.h"
#include "platform/errors/state_error.h"
#include "platform/log/log.h"

#include <QNetworkDatagram>

namespace tembrel {

namespace {

// Bounds the work of one read-ready event so a flood of datagrams cannot hold the event loop.
constexpr int kMaxDatagramsPerWake = 64;
// The largest UDP payload over IPv4; anything cut shorter would not decode anyway.
constexpr qint64 kMaxDatagramBytes = 65507;

#if defined(Q_OS_WIN)
constexpr auto kPlatformName = "windows";
#else
constexpr auto kPlatformName = "linux";
#endif

void log(const QString &message)
{
    logLine(QStringLiteral("discovery"), message);
}

QString orNull(const std::optional<QString> &address)
{
    return address.value_or(QStringLiteral("null"));
}

// A socket bound to the IPv4 any-address reports IPv4 senders; mapped forms are flattened all the same.
QString dottedIPv4(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

} // namespace

NativeDiscoveryTransport::NativeDiscoveryTransport(DiscoveryTransportTimings timings, QObject *parent)
    : QObject(parent), m_timings(timings)
{
    connect(&m_announceTimer, &QTimer::timeout, this, &NativeDiscoveryTransport::onAnnounceTick);
    connect(&m_burstTimer, &QTimer::timeout, this, &NativeDiscoveryTransport::onBurstTick);
}

NativeDiscoveryTransport::~NativeDiscoveryTransport() = default;

QCoro::Task<> NativeDiscoveryTransport::start(AnnounceMessage announce)
{
    log(QStringLiteral("start: alias=%1 platform=%2").arg(announce.alias, QLatin1String(kPlatformName)));
    if (m_stopped)
        co_return;
    // Stored before any bind, so currentAnnounce() has it even when binding throws.
    m_currentAnnounce = announce;
    const QList<NetInterface> real = lan::realIPv4Interfaces(lan::listInterfaces());
    // Having no interface is not a failure. The schedule runs meanwhile, and its sends reach a
    // network as soon as one appears, but listening has to wait for refreshNetwork().
    if (real.isEmpty()) {
        recordNetwork(QString(), {});
        m_localIp.reset();
        log(QStringLiteral("no LAN interface yet; waiting for network"));
        scheduleAdaptiveAnnounce();
        co_return;
    }
    // On a first start, a throw here leaves m_signature unset, so the next refreshNetwork() sees a
    // changed network and binds without any hold-off.
    bindListeners();
    recordNetwork(lan::interfaceSignature(real), real);
    m_localIp = resolveLocalIp();
    log(QStringLiteral("listener bound: localIp=") + orNull(m_localIp));
    broadcast(std::move(announce));
    scheduleAdaptiveAnnounce();
}

QCoro::Task<> NativeDiscoveryTransport::stop()
{
    // Set first, because a broadcast that is already queued checks it when its turn comes and then
    // sends nothing.
    m_stopped = true;
    m_announceTimer.stop();
    m_burstTimer.stop();
    closeListeners();
    // Closed after the listeners, when no socket is left to feed the stream.
    m_incoming.close();
    log(QStringLiteral("stopped"));
    co_return;
}

void NativeDiscoveryTransport::broadcast(AnnounceMessage announce)
{
    if (m_stopped)
        return;
    // This object is the context of the queued call, so Qt drops the call if the transport is
    // destroyed first. The lambda owns its announcement, which a later change of m_currentAnnounce
    // does not touch.
    QMetaObject::invokeMethod(
        this,
        [this, announce = std::move(announce)] {
            if (!m_stopped)
                sendNow(announce);
        },
        Qt::QueuedConnection);
}

void NativeDiscoveryTransport::burstBroadcast(int count, std::chrono::milliseconds interval)
{
    if (m_stopped)
        return;
    // Starting a running timer again begins a new interval, so a second burst replaces the first.
    // A count of 3 at 200 ms sends after 200, 400 and 600 ms; a count of 0 sends nothing and ends
    // at the first tick.
    m_burstRemaining = count;
    m_burstTimer.start(interval);
}

QCoro::Task<bool> NativeDiscoveryTransport::refreshNetwork(bool force, AnnounceMessage announce)
{
    // Replaced before the early returns, so running timers pick up the new announcement even when
    // nothing is rebound.
    m_currentAnnounce = announce;
    if (m_stopped)
        co_return false;
    const std::optional<QString> oldIp = m_localIp;
    const QList<NetInterface> real = lan::realIPv4Interfaces(lan::listInterfaces());
    const QString signature = lan::interfaceSignature(real);
    const bool unchanged = m_signature == signature;
    // One bound listener is enough to leave an unchanged network alone: an interface whose bind
    // failed beside it is not tried again until the signature changes or `force` is set. An
    // unchanged network with interfaces but no listener goes on to the hold-off check.
    if (!force && unchanged && (!m_listeners.empty() || real.isEmpty()))
        co_return false;
    // With the default of 5 s, a call 2 s after a failed bind returns false and a call after 6 s
    // tries again. A changed signature or `force` skips the wait.
    if (!force && unchanged && m_lastBindFailure &&
        std::chrono::steady_clock::now() - *m_lastBindFailure < m_timings.rebindHoldOff)
        co_return false;

    // Stopping the burst timer ends a running burst for good, since nothing below starts it again.
    m_announceTimer.stop();
    m_burstTimer.stop();
    closeListeners();
    if (real.isEmpty()) {
        recordNetwork(signature, {});
        m_localIp.reset();
        scheduleAdaptiveAnnounce();
        log(QStringLiteral("network refresh: %1 → none").arg(orNull(oldIp)));
        // Losing an address counts as a change; having had none before does not.
        co_return oldIp.has_value();
    }
    try {
        bindListeners();
    } catch (...) {
        // The signature is recorded along with the time so that the next call finds the network
        // unchanged, which the hold-off requires. The schedule goes on because sending needs no
        // listener.
        m_lastBindFailure = std::chrono::steady_clock::now();
        m_signature = signature;
        scheduleAdaptiveAnnounce();
        throw;
    }
    m_lastBindFailure.reset();
    recordNetwork(signature, real);
    m_localIp = resolveLocalIp();
    broadcast(std::move(announce));
    scheduleAdaptiveAnnounce();
    log(QStringLiteral("network refresh: %1 → %2 force=%3")
            .arg(orNull(oldIp), orNull(m_localIp), force ? QStringLiteral("true") : QStringLiteral("false")));
    co_return m_localIp != oldIp;
}

// Tolerates partial failure: with two interfaces, one refused bind is only logged, and the method
// throws when both refuse.
void NativeDiscoveryTransport::bindListeners()
{
    const QList<NetInterface> real = lan::realIPv4Interfaces(lan::listInterfaces());
    m_preferredInterface = lan::pickInterface(real);
    m_preferredAddress =
        m_preferredInterface ? *lan::firstUsableIPv4(*m_preferredInterface) : QHostAddress(QHostAddress::AnyIPv4);
    // Emptied first so that the check for an empty list below speaks of this round's binds alone.
    closeListeners();
    std::optional<QString> firstFailure;
    for (const NetInterface &iface : real) {
        try {
            bindListener(*lan::firstUsableIPv4(iface), iface);
        } catch (const StateError &error) {
            if (!firstFailure)
                firstFailure = error.message();
        }
    }
    if (!real.isEmpty() && m_listeners.empty())
        throw StateError(QStringLiteral("Failed to bind multicast sockets: ") + *firstFailure);
    if (real.isEmpty()) {
        try {
            bindListener(QHostAddress(QHostAddress::AnyIPv4), std::nullopt);
        } catch (const StateError &) {
            // Without a usable interface there is nothing to listen on yet; the next refresh binds again.
        }
    }
}

void NativeDiscoveryTransport::bindListener(const QHostAddress &address, const std::optional<NetInterface> &iface)
{
    try {
        // release() gives up the unique_ptr's ownership and the parent set next takes over, so the
        // socket lives until closeListeners() or the transport's end.
        QUdpSocket *socket =
            multicast::openListener(iface ? iface->native : QNetworkInterface(), kGroup, kPort).release();
        socket->setParent(this);
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { onDatagram(socket); });
        connect(socket, &QAbstractSocket::errorOccurred, this,
                [socket] { log(QStringLiteral("socket listen error: ") + socket->errorString()); });
        const QString ifaceName = iface ? iface->name : QStringLiteral("any");
        m_listeners.push_back({socket, ifaceName});
        log(QStringLiteral("listener socket bound on %1 iface=%2").arg(address.toString(), ifaceName));
    } catch (const std::exception &failure) {
        const QString error = QString::fromUtf8(failure.what());
        log(QStringLiteral("FAILED to bind listener on %1: %2").arg(address.toString(), error));
        throw StateError(QStringLiteral("Failed to bind multicast socket: ") + error);
    }
}

void NativeDiscoveryTransport::closeListeners()
{
    // Sockets may be closed from within their own signals' call chains: release them in a later turn.
    for (const IfaceSocket &listener : std::exchange(m_listeners, {})) {
        // Signals are cut before close(), so nothing the socket still emits while it waits for
        // deletion reaches this object.
        listener.socket->disconnect(this);
        listener.socket->close();
        listener.socket->deleteLater();
    }
}

void NativeDiscoveryTransport::onDatagram(QUdpSocket *socket)
{
    guard(QStringLiteral("discovery"), [&] {
        for (int read = 0; read < kMaxDatagramsPerWake && socket->hasPendingDatagrams(); ++read) {
            const QNetworkDatagram datagram = socket->receiveDatagram(kMaxDatagramBytes);
            if (!datagram.isValid()) {
                log(QStringLiteral("receive() error: ") + socket->errorString());
                return;
            }
            // Invalid UTF-8 becomes U+FFFD instead of spoiling the whole datagram.
            std::optional<AnnounceMessage> message =
                AnnounceMessage::tryDecode(QString::fromUtf8(datagram.data()).toUtf8());
            // A datagram that does not decode, like one of this device's own, is passed over but
            // still counts towards the limit of this wake.
            if (!message)
                continue;
            // An empty fingerprint identifies no device, so it must not filter out others whose
            // fingerprint is empty as well.
            if (m_currentAnnounce && !m_currentAnnounce->fingerprint.isEmpty() &&
                message->fingerprint == m_currentAnnounce->fingerprint)
                continue;
            // Taken from the packet's sender, not from the message; sendOnInterface() binds to the
            // interface's own address to make this meaningful.
            const QString sourceIp = dottedIPv4(datagram.senderAddress());
            log(QStringLiteral("← in  %1:%2 alias=\"%3\"")
                    .arg(sourceIp)
                    .arg(datagram.senderPort())
                    .arg(message->alias));
            m_incoming.add(IncomingAnnounce{std::move(*message), sourceIp});
        }
    });
}

void NativeDiscoveryTransport::sendNow(const AnnounceMessage &announce)
{
    QList<NetInterface> real;
    QByteArray bytes;
    try {
        // Listed at each send, not kept from the bind, so an interface that came up since is used
        // too. A failure here or in encoding ends the send before it is counted.
        real = lan::realIPv4Interfaces(lan::listInterfaces());
        bytes = announce.encode();
    } catch (const std::exception &error) {
        log(QStringLiteral("broadcast() failed: ") + QString::fromUtf8(error.what()));
        return;
    }
    qint64 sent = 0;
    for (const NetInterface &iface : std::as_const(real)) {
        // A failure on one interface is logged and the others still get their turn.
        try {
            sent += multicast::sendOnInterface(bytes, iface, *lan::firstUsableIPv4(iface), kGroup, kPort);
        } catch (const std::exception &error) {
            log(QStringLiteral("announce via %1 failed: %2").arg(iface.name, QString::fromUtf8(error.what())));
        }
    }
    ++m_sentCount;
    // Logs sends 1, 2, 3, 12, 24 and so on; at the slow interval of 3 s that is about one line in
    // 36 s.
    if (m_sentCount <= 3 || m_sentCount % 12 == 0)
        log(QStringLiteral("→ out #%1 alias=\"%2\" (%3B) sent=%4")
                .arg(m_sentCount)
                .arg(announce.alias)
                .arg(bytes.size())
                .arg(sent));
    // Also reached when no interface was usable, as the loop then had nothing to send on.
    if (sent == 0)
        log(QStringLiteral("multicast send returned 0 — HTTP scan will carry the load"));
}

void NativeDiscoveryTransport::sendCurrent()
{
    if (m_currentAnnounce)
        sendNow(*m_currentAnnounce);
}

void NativeDiscoveryTransport::scheduleAdaptiveAnnounce()
{
    m_announceTimer.stop();
    if (m_stopped)
        return;
    m_fastTicksLeft = m_timings.fastTicks;
    // With no fast ticks configured, the schedule begins at the slow interval.
    m_announceTimer.start(m_fastTicksLeft > 0 ? m_timings.fastInterval : m_timings.slowInterval);
}

void NativeDiscoveryTransport::onAnnounceTick()
{
    sendCurrent();
    // The counter moves only while fast ticks remain, so the switch to the slow interval happens
    // once, right after the last fast send.
    if (m_fastTicksLeft > 0 && --m_fastTicksLeft == 0)
        m_announceTimer.start(m_timings.slowInterval);
}

void NativeDiscoveryTransport::onBurstTick()
{
    // Ends a burst that began with a count of zero or less, or that fires before there is an
    // announcement.
    if (!m_currentAnnounce || m_burstRemaining <= 0) {
        m_burstTimer.stop();
        return;
    }
    sendNow(*m_currentAnnounce);
    if (--m_burstRemaining == 0)
        m_burstTimer.stop();
}

std::optional<QString> NativeDiscoveryTransport::resolveLocalIp() const
{
    if (lan::isUsableIPv4(m_preferredAddress))
        return m_preferredAddress.toString();
    // Fallback for when the preferred address is not usable. The preferred interface is tried
    // first, then the other listed ones, including those that realIPv4Interfaces() leaves out, so
    // a machine with only such an address still gets an answer.
    const QList<NetInterface> listed = lan::listInterfaces();
    const std::optional<NetInterface> first =
        m_preferredInterface ? m_preferredInterface : lan::pickInterface(lan::realIPv4Interfaces(listed));
    QList<NetInterface> candidates;
    if (first)
        candidates.append(*first);
    for (const NetInterface &iface : listed) {
        // Compared by name so that the first candidate is not added twice.
        if (!first || iface.name != first->name)
            candidates.append(iface);
    }
    for (const NetInterface &iface : std::as_const(candidates)) {
        if (const std::optional<QHostAddress> address = lan::firstUsableIPv4(iface))
            return address->toString();
    }
    return std::nullopt;
}

void NativeDiscoveryTransport::recordNetwork(const QString &signature, const QList<NetInterface> &real)
{
    m_signature = signature;
    m_usableAddresses = lan::usableAddresses(real);
}

// The transport gets no QObject parent, so the returned pointer is its only owner.
std::unique_ptr<DiscoveryTransport> createPlatformTransport()
{
    return std::make_unique<NativeDiscoveryTransport>();
}

} // namespace tembrel
