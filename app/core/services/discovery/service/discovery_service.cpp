/*
 * Keeps a table of peers on the local network and publishes it as a stream of states. Peers come
 * from multicast announcements, HTTP scans, single probes, liveness passes and registrations, and
 * each of these routes ends in merge(), which admits or refuses the record, stores it and
 * publishes visible changes. start() brings up the transport before it subscribes and arms the
 * timers, a failed start is retried, and after stop() a start does nothing. Coroutines keep a
 * QPointer to the service and test it after a suspension before they touch members.
 */
#include "core/services/discovery/service/discovery_service.h"

#include "core/services/discovery/records/ipv4_subnet.h"
#include "core/services/discovery/records/protocol.h"
#include "core/services/discovery/service/discovery_latency.h"
#include "platform/async/guard.h"
#include "platform/async/sleep.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/log/log.h"

#include <algorithm>
#include <vector>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("discovery");
const QString kHttpArea = QStringLiteral("http-discovery");

void logDiscovery(const QString &message)
{
    logLine(kArea, message);
}

// Same first two parts, and those form a private prefix (10, 192.168, 172.16 to 172.31).
bool samePrivateSlash16(const QString &a, const QString &b)
{
    const QStringList left = Ipv4::leadingParts(a, 2);
    if (left.isEmpty() || left != Ipv4::leadingParts(b, 2))
        return false;
    const int first = left[0].toInt();
    const int second = left[1].toInt();
    return left[0] == QLatin1String("10") || (first == 192 && second == 168) ||
           (first == 172 && second >= 16 && second <= 31);
}

// A timer callback that never lets an exception reach Qt.
template <typename F> auto onTick(F fn)
{
    return [fn = std::move(fn)] { guard(kArea, fn); };
}

} // namespace

// Connects the timers but arms none of them; start() and the steps it sets off do that. Retry,
// scan and liveness are single shot because the code that ends such a run arms the next, so slow
// timed runs do not pile up. Cleanup and the network check simply repeat.
DiscoveryService::DiscoveryService(std::shared_ptr<DiscoveryTransport> transport, DiscoveryServiceTimings timings,
                                   DiscoveryHttp http, Clock clock, QObject *parent)
    : QObject(parent), m_transport(std::move(transport)), m_timings(timings), m_http(std::move(http)),
      m_now(std::move(clock)), m_answerLimit(timings.answers),
      m_mergeProbes(timings.mergeProbes, timings.mergeProbeThrottle)
{
    m_retryTimer.setSingleShot(true);
    m_scanTimer.setSingleShot(true);
    m_livenessTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, onTick([this] {
        // Uses the stored identity, so one handed to updateSelf() since the failure is the one
        // that starts. Should another start be in progress already, start() only refreshes the
        // identity.
        if (!m_stopped && !m_started && m_identity)
            spawn(kArea, start(*m_identity));
    }));
    connect(&m_scanTimer, &QTimer::timeout, this, onTick([this] { runHttpScan(); }));
    connect(&m_cleanupTimer, &QTimer::timeout, this, onTick([this] { cleanup(); }));
    connect(&m_livenessTimer, &QTimer::timeout, this, onTick([this] { onLivenessTimer(); }));
    connect(&m_networkTimer, &QTimer::timeout, this,
            onTick([this] { spawn(kArea, refreshNetworkIfNeeded(QPointer(this), false)); }));
}

DiscoveryService::~DiscoveryService()
{
    // Coroutines may outlive this object. The stop request tells those holding a token to end, and
    // the QPointer they keep is empty once the object is gone.
    m_halt.request_stop();
}

// ---- identity and addresses

QString DiscoveryService::protocol() const
{
    return m_useHttps ? QStringLiteral("https") : QStringLiteral("http");
}

AnnounceMessage DiscoveryService::announcement() const
{
    return m_identity->toAnnounce(protocol());
}

QStringList DiscoveryService::localIps() const
{
    // Falls back to the single local address when no usable ones are listed. An empty result means
    // that no address is known: isAdmitted() and currentState() then let every address through,
    // while onLocalSlash24() answers false.
    const QStringList usable = m_transport->usableAddresses();
    if (!usable.isEmpty())
        return usable;
    if (const std::optional<QString> ip = m_transport->localIp())
        return {*ip};
    return {};
}

bool DiscoveryService::onLocalSlash24(const QString &ip) const
{
    const QStringList locals = localIps();
    return std::any_of(locals.begin(), locals.end(),
                       [&](const QString &local) { return Ipv4::sameSlash24(ip, local); });
}

bool DiscoveryService::isAdmitted(const QString &ip) const
{
    const QStringList locals = localIps();
    return locals.isEmpty() || std::any_of(locals.begin(), locals.end(), [&](const QString &local) {
               return Ipv4::sameSlash24(ip, local) || samePrivateSlash16(ip, local);
           });
}

// ---- publishing

DiscoveryState DiscoveryService::currentState() const
{
    const QStringList locals = localIps();
    DiscoveryState state;
    // The table keeps its entries in list order.
    m_table.forEach([&](const QString &, const DiscoveredDevice &device) {
        const bool visible = locals.isEmpty() || device.isReachable().value_or(false) ||
                             std::any_of(locals.begin(), locals.end(),
                                         [&](const QString &local) { return Ipv4::sameSlash24(device.ip, local); });
        if (visible)
            state.devices.append(device);
    });
    state.localIp = m_transport->localIp();
    state.httpScan = m_scanStatus;
    return state;
}

void DiscoveryService::publish(DiscoveryState state)
{
    // Cleared before the state goes out: if a listener changes the table during add(), the flag it
    // sets survives for the next flush.
    m_shownChanged = false;
    m_states.add(std::move(state));
}

// A peer that is only heard again (its time last seen moved, nothing else) publishes nothing.
void DiscoveryService::flush()
{
    DiscoveryLatency::record(QStringLiteral("UI updated (first peer in _byId)"));
    if (m_shownChanged)
        publish(currentState());
}

// Publishes without asking m_shownChanged, for changes that flag does not track, such as scan
// progress or a table cleared after a network change.
void DiscoveryService::emitCurrentState()
{
    publish(currentState());
}

// ---- the table

std::optional<QString> DiscoveryService::merge(DiscoveredDevice incoming, bool confirmed)
{
    // Probes and registrations still under way when discovery stopped change nothing.
    if (m_stopped)
        return std::nullopt;
    // The key is taken from the sanitized record because that is the one stored. Callers find the
    // entry again through the returned key, and get none when the record was refused.
    DiscoveredDevice device = incoming.sanitized();
    const QString key = device.peerKey();
    // A confirmed key skips the address test below, now and at later merges, until the peer is
    // dropped from the table.
    if (confirmed)
        m_httpConfirmed.insert(key);
    if (!m_httpConfirmed.contains(key) && !isAdmitted(device.ip))
        return std::nullopt;
    // Not read again once dropLeastWanted() or put() has run, since either may invalidate it; the
    // code after them relies on the flags computed here.
    const DiscoveredDevice *previous = m_table.find(key);
    const bool known = previous != nullptr;
    const bool aliasChanged = known && !previous->alias.isEmpty() && previous->alias != device.alias;
    const bool sameAddress = known && previous->ip == device.ip;
    if (!device.lastReachable && sameAddress)
        device.lastReachable = previous->lastReachable;
    if (!device.lastUnreachable && sameAddress)
        device.lastUnreachable = previous->lastUnreachable;
    // Sources that carry no emoji or colour must not blank what another source has already told,
    // so empty values keep the known ones.
    if (device.emoji.isEmpty() && known)
        device.emoji = previous->emoji;
    if (device.colorTag.isEmpty() && known)
        device.colorTag = previous->colorTag;
    // Replaces whatever time the caller set: every accepted merge counts as a sighting and puts
    // off expiry.
    device.lastSeen = m_now();
    if (!known || !previous->showsSame(device))
        m_shownChanged = true;
    // Room is made before put(), so the newcomer cannot be picked as the victim. Updating a known
    // peer drops nobody, even when the table is full.
    if (!known && m_table.size() >= m_timings.maxPeers)
        dropLeastWanted();
    m_table.put(key, device);
    flush();
    // A peer beyond the local /24 stays hidden until a probe answers. One that was held back from probing, or
    // that moved there, is probed at its next announcement.
    const MergeProbeLimit::Peer heard = known ? MergeProbeLimit::Peer::heardBefore : MergeProbeLimit::Peer::heardFirst;
    // A changed alias is probed wherever the peer is and whatever its reachability. Before start
    // only this half can apply, as the other needs m_started. A first alias is no change, because
    // aliasChanged wants a known peer with a non-empty one.
    if ((!device.isReachable().has_value() && m_started && !onLocalSlash24(device.ip)) || aliasChanged)
        startMergeProbe(device.ip, device.port, heard);
    return key;
}

// Registered by the user, or answering probes: a peer that is known to be there.
bool DiscoveryService::isConfirmed(const QString &key, const DiscoveredDevice &device) const
{
    return m_httpConfirmed.contains(key) || device.isReachable().value_or(false);
}

// Makes room for a new peer in a full table: the least recently seen unconfirmed peer goes, a confirmed one only
// when every peer is confirmed.
void DiscoveryService::dropLeastWanted()
{
    std::optional<std::pair<bool, Timestamp>> worst;
    QString victim;
    m_table.forEach([&](const QString &key, const DiscoveredDevice &device) {
        // Pairs compare the flag first, and false sorts before true: an unconfirmed peer seen five
        // seconds ago goes before a confirmed one seen an hour ago. With equal flags the older
        // sighting goes.
        const std::pair<bool, Timestamp> rank{isConfirmed(key, device), device.lastSeen};
        if (!worst || rank < *worst) {
            worst = rank;
            victim = key;
        }
    });
    if (!worst)
        return;
    // Erased only after the walk, so the table does not change while forEach() is going through
    // it.
    forget(victim);
    m_shownChanged = true;
    note(m_droppedPeers, [this](int count) {
        return QStringLiteral("peer table full (%1 entries): %2 peer(s) dropped, the oldest unconfirmed first")
            .arg(m_timings.maxPeers)
            .arg(count);
    });
}

// Clears the side records together with the entry, so a peer that returns under the same key has
// to pass the address test again and is not held back by an old answer time.
void DiscoveryService::forget(const QString &key)
{
    m_table.erase(key);
    m_httpConfirmed.remove(key);
    m_answeredAt.remove(key);
}

void DiscoveryService::note(Note &note, const std::function<QString(int count)> &line)
{
    ++note.count;
    const Timestamp now = m_now();
    // Events inside the interval are only counted, and the next line carries the sum. With an
    // interval of 10 seconds, events at 0, 3, 4 and 11 seconds log a count of 1 at 0 and a count
    // of 3 at 11. Counts left over wait for a later event, as no timer writes them out.
    if (note.lastAt && now - *note.lastAt < m_timings.noteInterval)
        return;
    logDiscovery(line(std::exchange(note.count, 0)));
    note.lastAt = now;
}

void DiscoveryService::startMergeProbe(const QString &ip, int port, MergeProbeLimit::Peer peer)
{
    switch (m_mergeProbes.book(ip, peer, m_now())) {
    // This outcome holds a slot that probeSinglePeer() has to give back through finished(), with
    // the same kind of peer it was booked for.
    case MergeProbeLimit::Booking::started:
        spawn(kArea, probeSinglePeer(QPointer(this), ip, port, peer));
        return;
    case MergeProbeLimit::Booking::recent:
        return;
    case MergeProbeLimit::Booking::full:
        note(m_heldBackProbes, [this](int count) {
            return QStringLiteral("probes busy (%1 at once): %2 peer(s) left for a later announcement")
                .arg(m_timings.mergeProbes.maxInFlight)
                .arg(count);
        });
        return;
    }
}

QCoro::Task<> DiscoveryService::probeSinglePeer(QPointer<DiscoveryService> self, QString ip, int port,
                                                MergeProbeLimit::Peer peer)
{
    // Stays empty both when nothing answers and when the probe throws, so either way the address
    // is marked unreachable below.
    std::optional<HttpScanResult> result;
    try {
        result = co_await self->m_http.probe(ip, port, self->m_timings.probeLimit, self->m_useHttps,
                                             self->m_halt.get_token());
    } catch (const std::exception &error) {
        if (self)
            logDiscovery(QStringLiteral("probe of %1 failed: %2").arg(ip, errorText(error)));
    }
    if (!self)
        co_return;
    // Given back ahead of the checks that may return early; otherwise a finished probe could keep
    // its slot.
    self->m_mergeProbes.finished(peer);
    if (self->m_stopped)
        co_return;
    if (!result) {
        self->markUnreachable(ip);
        co_return;
    }
    const Timestamp now = self->m_now();
    DiscoveredDevice device = result->toDiscoveredDevice(now);
    device.lastReachable = now;
    self->merge(std::move(device));
}

void DiscoveryService::markUnreachable(const QString &ip)
{
    const Timestamp now = m_now();
    // Several keys can share one address, so every entry there is marked. Copies are gathered
    // first and written back after the walk, which keeps put() from changing the table under
    // forEach().
    std::vector<std::pair<QString, DiscoveredDevice>> atAddress;
    m_table.forEach([&](const QString &key, const DiscoveredDevice &device) {
        if (device.ip == ip)
            atAddress.emplace_back(key, device);
    });
    for (auto &[key, device] : atAddress) {
        // Read before the new time is set, so a peer that was unreachable already and fails again
        // publishes nothing.
        const std::optional<bool> wasReachable = device.isReachable();
        device.lastUnreachable = now;
        m_shownChanged = m_shownChanged || device.isReachable() != wasReachable;
        m_table.put(key, std::move(device));
    }
    if (!atAddress.empty())
        flush();
}

void DiscoveryService::markIdUnreachable(const QString &key, const QString &ip)
{
    const DiscoveredDevice *found = m_table.find(key);
    // The address has to match still: if the peer moved while the probe was under way, the failure
    // tells nothing about its new address.
    if (!found || found->ip != ip)
        return;
    DiscoveredDevice device = *found;
    device.lastUnreachable = m_now();
    m_shownChanged = m_shownChanged || device.isReachable() != found->isReachable();
    m_table.put(key, std::move(device));
    flush();
}

// Gives back the caller's own copy when the key is no longer in the table, so there is always a
// device to work with.
DiscoveredDevice DiscoveryService::resolveLatest(const DiscoveredDevice &device) const
{
    const DiscoveredDevice *found = m_table.find(device.peerKey());
    return found ? *found : device;
}

// ---- sources

void DiscoveryService::onMulticast(const IncomingAnnounce &record)
{
    // The transport has dropped this device's own datagrams already.
    const AnnounceMessage &message = record.message;
    DiscoveredDevice device;
    device.identity() = message.identity();
    device.download = message.download;
    device.lastSeen = m_now();
    // The address is where the datagram came from, not something the message states.
    device.ip = record.sourceIp;
    DiscoveryLatency::record(QStringLiteral("first peer received"));
    const std::optional<QString> key = merge(std::move(device));

    // Messages that are answers themselves get no answer; otherwise two devices would go on
    // answering each other without end.
    if (!message.announce || !key)
        return;
    const DiscoveredDevice *stored = m_table.find(*key);
    if (!stored)
        return;
    const Timestamp now = m_now();
    const auto answered = m_answeredAt.constFind(*key);
    if (answered != m_answeredAt.cend() && now - *answered < m_timings.answerThrottle)
        return;
    // Fresh made-up peers each pass the throttle above; this bounds what they make this device send. A peer
    // held back is answered at a later announcement.
    if (m_registrationsInFlight >= m_timings.maxRegistrationsInFlight) {
        note(m_busyRegistrations, [this](int count) {
            return QStringLiteral("registrations busy (%1 at once): %2 announcement(s) left unanswered")
                .arg(m_timings.maxRegistrationsInFlight)
                .arg(count);
        });
        return;
    }
    // Asked last because take() spends budget: an announcement turned away by the throttle or by
    // busy registrations costs its source nothing.
    if (!m_answerLimit.take(record.sourceIp, now)) {
        note(m_heldBackAnswers, [](int count) {
            return QStringLiteral("answer rate reached: %1 announcement(s) left unanswered").arg(count);
        });
        return;
    }
    // Noted only when an answer really goes out, so a peer held back above is not throttled at its
    // next announcement.
    m_answeredAt.insert(*key, now);
    answerViaHttp(*stored);
}

void DiscoveryService::onHttpScanResult(const HttpScanResult &result)
{
    if (result.fingerprint == m_ownFingerprint)
        return;
    DiscoveryLatency::record(QStringLiteral("first peer received (via scan)"));
    const Timestamp now = m_now();
    DiscoveredDevice device = result.toDiscoveredDevice(now);
    device.lastReachable = now;
    const std::optional<QString> key = merge(std::move(device));
    // A refused hit has no key and gets no answer. An accepted one is answered at once; the
    // throttle and budgets in onMulticast() apply to announcements.
    if (const DiscoveredDevice *stored = key ? m_table.find(*key) : nullptr)
        answerViaHttp(*stored);
}

void DiscoveryService::registerPeerFromHttp(const PeerIdentity &peer, const std::optional<QString> &ip,
                                            bool markReachable)
{
    if (m_stopped)
        return;
    // Two empty fingerprints do not count as a match, so a peer without one is not mistaken for
    // this device while no identity is set.
    if (!m_ownFingerprint.isEmpty() && !peer.fingerprint.isEmpty() && peer.fingerprint == m_ownFingerprint)
        return;
    // Without the address it came from, the peer cannot be listed anywhere true; this device's own address
    // would make sends to it loop back here.
    if (!ip || ip->isEmpty())
        return;
    const Timestamp now = m_now();
    DiscoveredDevice device;
    device.identity() = peer;
    device.version = QString::fromLatin1(TembrelProtocol::kVersion);
    device.download = false;
    device.lastSeen = now;
    device.ip = *ip;
    if (markReachable)
        device.lastReachable = now;
    // The flag also serves as confirmation: such a peer passes merge() from any address, is aged
    // by confirmedPeerTtl and is among the last to go when the table is full.
    merge(std::move(device), markReachable);
}

// ---- answers and registrations

Json DiscoveryService::registrationBody(const LocalDeviceInfo &identity, const QString &protocol,
                                        RegistrationOrder order)
{
    // A missing device model is sent as empty text, not as null.
    Json body{{"alias", json::fromText(identity.alias)},
              {"fingerprint", json::fromText(identity.fingerprint)},
              {"deviceModel", json::fromText(identity.deviceModel.value_or(QString()))},
              {"deviceType", "desktop"}};
    // Both orders carry the same keys. Port and protocol are added before the emoji in an answer
    // and after the avatar hash in an identity change.
    const auto addAddress = [&] {
        body["port"] = HttpDiscovery::kPort;
        body["protocol"] = json::fromText(protocol);
    };
    if (order == RegistrationOrder::answer)
        addAddress();
    body["emoji"] = json::fromText(identity.emoji);
    body["colorTag"] = json::fromText(identity.colorTag);
    body["avatarHash"] = json::fromText(identity.avatarHash);
    if (order == RegistrationOrder::identityChange)
        addAddress();
    return body;
}

void DiscoveryService::answerViaHttp(const DiscoveredDevice &peer)
{
    if (!m_identity)
        return;
    // Caught on its own, so that a failed multicast send does not keep the direct registration
    // from going out.
    try {
        m_transport->broadcast(announcement().asAnswer());
    } catch (const std::exception &error) {
        logDiscovery(QStringLiteral("multicast answer failed: ") + errorText(error));
    }
    // The peer's protocol decides how it is contacted, while protocol() in the body tells it how
    // to reach this device.
    registerFireAndForget(peer.ip, peer.port, peer.protocol,
                          registrationBody(*m_identity, protocol(), RegistrationOrder::answer));
}

void DiscoveryService::registerFireAndForget(const QString &ip, int port, const QString &protocol, Json body)
{
    // The lambda captures nothing and takes all it needs as parameters, which live in the
    // coroutine's frame. Captures would go with the lambda object when this method returns, while
    // the request may still be running. The copy of m_http likewise lets it finish without the
    // service.
    auto run = [](QPointer<DiscoveryService> self, DiscoveryHttp http, QString ip, int port, QString protocol,
                  Json body, std::stop_token halt) -> QCoro::Task<> {
        try {
            co_await http.registerWith(ip, port, protocol, std::move(body), std::move(halt));
        } catch (const std::exception &error) {
            logDiscovery(QStringLiteral("http register to %1:%2 failed: %3").arg(ip).arg(port).arg(errorText(error)));
        }
        if (self)
            --self->m_registrationsInFlight;
    };
    // Counted before the spawn because the task may end, and count down, inside it. Registrations
    // from scans and identity changes count as well, although only onMulticast() holds back at the
    // limit.
    ++m_registrationsInFlight;
    spawn(kArea, run(QPointer(this), m_http, ip, port, protocol, std::move(body), m_halt.get_token()));
}

void DiscoveryService::notifyKnownPeers()
{
    const Json body = registrationBody(*m_identity, protocol(), RegistrationOrder::identityChange);
    m_table.forEach([&](const QString &, const DiscoveredDevice &peer) {
        // Skips an entry only when its fingerprint is known to be this device's own; with either
        // side empty the peer is notified.
        if (m_ownFingerprint.isEmpty() || peer.fingerprint.isEmpty() || peer.fingerprint != m_ownFingerprint)
            registerFireAndForget(peer.ip, peer.port, peer.protocol, body);
    });
}

// ---- the HTTP scan

void DiscoveryService::runHttpScan()
{
    // Rescans and resumes call this directly, so a wait still pending is cancelled; otherwise the
    // timer would start another scan in the middle of this one.
    m_scanTimer.stop();
    if (!m_started)
        return;
    const std::optional<QString> ip = m_transport->localIp();
    if (!ip) {
        logLine(kHttpArea, QStringLiteral("no local IP yet; retrying later"));
        m_scanTimer.start(m_timings.scanInterval);
        return;
    }
    logLine(kHttpArea, QStringLiteral("scan starting on %1 — interval=%2s")
                           .arg(*ip)
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timings.scanInterval).count()));
    m_scanClock.start();
    // The time is the start of the scan while it runs, and progress reports keep it; onScanDone()
    // replaces it with the end.
    m_scanStatus = {m_now(), 0, true};
    m_scanFound = 0;
    // A scan still under way is replaced, not waited for; the counters above were reset for the
    // new one.
    m_scan.reset();
    m_scan = m_http.scan(
        *ip,
        [this](int probed) {
            m_scanStatus = {m_scanStatus.lastScanAt, probed, true};
            emitCurrentState();
        },
        m_useHttps);
    // The scan may end inside listen(), so it is in place first.
    m_scan->listen(
        [this](const HttpScanResult &result) {
            ++m_scanFound;
            onHttpScanResult(result);
        },
        [this] { onScanDone(); });
}

void DiscoveryService::onScanDone()
{
    m_scanStatus = {m_now(), m_scanStatus.probed, false};
    logLine(kHttpArea, QStringLiteral("scan done — %1ms, %2 IPs probed, %3 peer(s) found")
                           .arg(m_scanClock.isValid() ? m_scanClock.elapsed() : 0)
                           .arg(m_scanStatus.probed)
                           .arg(m_scanFound));
    emitCurrentState();
    // The interval runs from the end of a scan, so a long scan pushes the next one back. After a
    // stop nothing is armed.
    if (m_started)
        m_scanTimer.start(m_timings.scanInterval);
}

// ---- liveness

void DiscoveryService::armLiveness()
{
    // The count drops before each timed pass, so livenessFastPasses is the number of short waits.
    // With 3, the timer is armed with 3, 2 and 1 passes left for short waits, then with 0 for the
    // long one from there on.
    m_livenessTimer.start(m_livenessPassesLeft > 0 ? m_timings.livenessFast : m_timings.livenessSlow);
}

void DiscoveryService::onLivenessTimer()
{
    if (!m_started)
        return;
    m_livenessPassesLeft = std::max(0, m_livenessPassesLeft - 1);
    spawn(kArea, livenessThenRearm(QPointer(this)));
}

QCoro::Task<> DiscoveryService::livenessThenRearm(QPointer<DiscoveryService> self)
{
    co_await runLivenessPass(self);
    // Armed after the pass, so the wait counts from its end. An empty table ends the pass at once
    // and still leads to the next wait.
    if (self && self->m_started)
        self->armLiveness();
}

QCoro::Task<> DiscoveryService::runLivenessPass(QPointer<DiscoveryService> self)
{
    if (!self)
        co_return;
    // The workers share a copy of the list, as the table may change while a probe is awaited. Each
    // takes the next index when it is free; no suspension lies between the bounds check and the
    // increment, so on one thread no two workers take the same entry.
    const auto snapshot = std::make_shared<const QList<DiscoveredDevice>>(self->m_table.devices());
    if (snapshot->isEmpty())
        co_return;
    auto next = std::make_shared<qsizetype>(0);
    auto worker = [](QPointer<DiscoveryService> self, std::shared_ptr<const QList<DiscoveredDevice>> snapshot,
                     std::shared_ptr<qsizetype> next) -> QCoro::Task<> {
        while (self && *next < snapshot->size()) {
            const DiscoveredDevice entry = snapshot->at((*next)++);
            if (!entry.fingerprint.isEmpty() && entry.fingerprint == self->m_ownFingerprint)
                continue;
            std::optional<HttpScanResult> result;
            try {
                result =
                    co_await self->m_http.probe(entry.ip, entry.port, self->m_timings.probeLimit,
                                                entry.protocol == QLatin1String("https"), self->m_halt.get_token());
            } catch (const std::exception &error) {
                logDiscovery(QStringLiteral("liveness probe of %1 failed: %2").arg(entry.ip, errorText(error)));
            }
            if (!self || !self->m_started)
                co_return;
            const QString key = entry.peerKey();
            if (!result) {
                self->markIdUnreachable(key, entry.ip);
                continue;
            }
            if (!entry.fingerprint.isEmpty() && result->fingerprint != entry.fingerprint) {
                // Another instance answers at that address now.
                self->markIdUnreachable(key, entry.ip);
                // This device has taken over the address, and it must not be listed as a peer. A
                // different peer goes on to the merge below and is stored under its own key.
                if (result->fingerprint == self->m_ownFingerprint)
                    continue;
            }
            const Timestamp now = self->m_now();
            DiscoveredDevice device = result->toDiscoveredDevice(now);
            device.lastReachable = now;
            self->merge(std::move(device));
        }
    };
    std::vector<QCoro::Task<>> workers;
    // QCoro tasks begin to run when they are created, so the probes go side by side; the loop
    // below only waits until the last worker is done.
    for (int i = 0; i < kLivenessWorkers; ++i)
        workers.push_back(worker(self, snapshot, next));
    for (auto &running : workers)
        co_await std::move(running);
}

// ---- ageing

void DiscoveryService::cleanup()
{
    const Timestamp now = m_now();
    const qsizetype expired = m_table.eraseIf([&](const QString &key, const DiscoveredDevice &device) {
        return device.isExpired(m_httpConfirmed.contains(key) ? m_timings.confirmedPeerTtl : m_timings.peerTtl, now);
    });
    if (expired > 0)
        m_shownChanged = true;
    // Swept after the table, so that the keys of peers erased just now go as well. A peer that
    // returns later has to be confirmed anew.
    m_httpConfirmed.removeIf([this](const QString &key) { return !m_table.contains(key); });
    m_answeredAt.removeIf([this](const auto &entry) { return !m_table.contains(entry.key()); });
    m_mergeProbes.forgetOlderThan(m_timings.probedAtMaxAge, now);
    m_answerLimit.forgetRested(now);
    flush();
}

// ---- network changes and bursts

QCoro::Task<> DiscoveryService::refreshNetworkIfNeeded(QPointer<DiscoveryService> self, bool force)
{
    // One refresh runs at a time. A call that comes while another is awaited returns at once, a
    // forced one included, so the flag has to be reset on failure too or no later refresh would
    // run.
    if (!self || !self->m_started || !self->m_identity || self->m_refreshing)
        co_return;
    self->m_refreshing = true;
    // A reference of its own keeps the transport alive during the await, even if the service is
    // destroyed meanwhile.
    const std::shared_ptr<DiscoveryTransport> transport = self->m_transport;
    bool changed = false;
    try {
        changed = co_await transport->refreshNetwork(force, self->announcement());
    } catch (const std::exception &error) {
        if (self)
            self->m_refreshing = false;
        logDiscovery(QStringLiteral("network refresh failed: ") + errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    self->m_refreshing = false;
    if (!self->m_started)
        co_return;
    if (changed) {
        logDiscovery(QStringLiteral("local network changed; clearing stale peers"));
        DiscoveryLatency::record(QStringLiteral("network change detected"));
        // Peers, probe bookings, answer times and confirmations all belong to the old network.
        // They go together, so that a peer met again on the new one is probed and answered without
        // old throttles.
        self->m_table.clear();
        self->m_mergeProbes.forgetAll();
        self->m_answeredAt.clear();
        self->m_httpConfirmed.clear();
        self->m_scanStatus = {};
        self->emitCurrentState();
        spawn(kArea, startupBurst(self));
    }
    if (changed || force) {
        self->m_scanTimer.stop();
        self->m_scan.reset();
        self->runHttpScan();
    }
}

QCoro::Task<> DiscoveryService::startupBurst(QPointer<DiscoveryService> self)
{
    if (!self || !self->m_identity)
        co_return;
    // Copied because the loop outlasts suspensions during which the service may go away. Each
    // entry is the pause before one send, not a time since the start: pauses of 0, 500 and 1500 ms
    // send at 0, 500 and 2000 ms.
    const auto waits = self->m_timings.startupBurst;
    const std::stop_token halt = self->m_halt.get_token();
    bool first = true;
    for (const std::chrono::milliseconds wait : waits) {
        if (!co_await sleepFor(wait, halt) || !self || !self->m_started)
            co_return;
        try {
            // Built anew for every send: the protocol or the alias may have changed since the burst began.
            self->m_transport->broadcast(self->announcement());
        } catch (const std::exception &error) {
            logDiscovery(QStringLiteral("startup burst send failed: ") + errorText(error));
        }
        if (std::exchange(first, false))
            DiscoveryLatency::record(QStringLiteral("first announce queued"));
    }
}

// ---- lifecycle

QCoro::Task<> DiscoveryService::start(LocalDeviceInfo identity)
{
    if (m_stopped)
        co_return;
    if (m_started || m_starting) {
        co_await updateSelf(std::move(identity));
        co_return;
    }
    QPointer self(this);
    m_starting = true;
    // Set before the await because announcement() reads it, and because updateSelf() may replace
    // it while the transport is still starting.
    m_identity = identity;
    m_ownFingerprint = identity.fingerprint;
    DiscoveryLatency::record(QStringLiteral("discovery start"));
    const std::shared_ptr<DiscoveryTransport> transport = m_transport;
    std::optional<QString> failure;
    try {
        co_await transport->start(announcement());
    } catch (const StateError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    m_starting = false;
    if (failure) {
        if (m_stopped)
            co_return;
        logDiscovery(QStringLiteral("start failed: ") + *failure);
        // Built by hand, since currentState() carries no error; this state lists no peers even if
        // some are registered already.
        DiscoveryState state;
        state.localIp = transport->localIp();
        state.error = failure;
        publish(std::move(state));
        armRetry();
        co_return;
    }
    DiscoveryLatency::record(QStringLiteral("start → socket bind complete"));
    // stop() may have run while the transport was starting. What has just come up is closed again,
    // and no timer is armed.
    if (m_stopped) {
        co_await transport->stop();
        co_return;
    }
    // Set before the burst, the scan and the liveness pass, which give up when they find it false.
    m_started = true;
    // Read from m_identity, not from the parameter, as updateSelf() may have put in a newer one
    // during the await.
    m_announced = {m_identity->alias, m_identity->emoji, m_identity->colorTag, m_identity->avatarHash};
    spawn(kArea, startupBurst(self));
    // The first state of a start lists nobody: peers registered before it are shown by the next change.
    DiscoveryState first = currentState();
    first.devices.clear();
    publish(std::move(first));
    // Subscribed after the first state is published, so no announcement can be listed ahead of
    // that empty state.
    m_incoming = transport->incoming().subscribe(this, [this](const IncomingAnnounce &record) { onMulticast(record); });
    runHttpScan();
    for (const std::chrono::milliseconds delay : m_timings.startupRescans)
        QTimer::singleShot(delay, this, onTick([this] {
                               if (m_started)
                                   runHttpScan();
                           }));
    m_cleanupTimer.start(m_timings.cleanupInterval);
    spawn(kArea, runLivenessPass(self));
    m_livenessPassesLeft = m_timings.livenessFastPasses;
    armLiveness();
    m_networkTimer.start(m_timings.networkCheck);
}

void DiscoveryService::armRetry()
{
    m_retryTimer.stop();
    m_retryTimer.start(m_timings.startRetry);
}

QCoro::Task<> DiscoveryService::updateSelf(LocalDeviceInfo identity)
{
    // Taken before the identity is moved from. Only these four values count as a change: a new
    // fingerprint or device model refreshes the announcement but sets off no burst and no
    // registrations.
    const AnnouncedIdentity next{identity.alias, identity.emoji, identity.colorTag, identity.avatarHash};
    const bool changed = next != m_announced;
    m_identity = std::move(identity);
    m_ownFingerprint = m_identity->fingerprint;
    if (m_started) {
        // Has to come before the burst, which takes no message of its own.
        m_transport->setCurrentAnnounce(announcement());
        if (changed) {
            m_transport->burstBroadcast(5, std::chrono::milliseconds(100));
            notifyKnownPeers();
            m_announced = next;
        }
    }
    co_return;
}

void DiscoveryService::onAppResumed()
{
    if (!m_started || !m_identity)
        return;
    DiscoveryLatency::record(QStringLiteral("resume detected"));
    logDiscovery(QStringLiteral("app resumed — re-broadcast + rescan"));
    m_transport->burstBroadcast(3, std::chrono::milliseconds(50));
    m_scanTimer.stop();
    // Scans at once instead of waiting for the refresh below; being forced, that refresh starts a
    // new scan when it succeeds, even on an unchanged network.
    runHttpScan();
    spawn(kArea, refreshNetworkIfNeeded(QPointer(this), true));
}

void DiscoveryService::rescan()
{
    if (!m_identity)
        return;
    spawn(kArea, refreshNetworkIfNeeded(QPointer(this), true));
    // Guarded so that a failed send does not keep the scan from starting.
    guard(kArea, [this] { m_transport->broadcast(announcement()); });
    runHttpScan();
}

void DiscoveryService::setUseHttps(bool useHttps)
{
    if (useHttps == m_useHttps)
        return;
    m_useHttps = useHttps;
    // Before a start the flag alone is enough, because start() builds its announcement from it.
    // Afterwards the new protocol is sent out so that peers learn how to reach this device.
    if (m_identity && m_started) {
        const AnnounceMessage announce = announcement();
        m_transport->setCurrentAnnounce(announce);
        m_transport->broadcast(announce);
    }
}

QCoro::Task<> DiscoveryService::stop()
{
    QPointer self(this);
    // Both flags change before the stop request and the await, so whatever resumes because of them
    // finds the service stopped.
    m_stopped = true;
    m_started = false;
    m_halt.request_stop();
    m_retryTimer.stop();
    m_cleanupTimer.stop();
    m_scanTimer.stop();
    m_livenessTimer.stop();
    m_networkTimer.stop();
    m_incoming.cancel();
    m_scan.reset();
    const std::shared_ptr<DiscoveryTransport> transport = m_transport;
    co_await transport->stop();
    if (!self)
        co_return;
    m_table.clear();
    m_httpConfirmed.clear();
    m_answeredAt.clear();
    m_mergeProbes.forgetAll();
    // Closed last, and without publishing the emptied table: listeners see the end of the stream,
    // not a state with no peers.
    m_states.close();
}

} // namespace tembrel
