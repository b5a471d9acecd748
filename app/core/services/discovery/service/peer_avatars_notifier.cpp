/*
 * Turns the latest list of visible peers into a published map of their pictures. setPeers() queues
 * sync(), which records what each peer announces and starts fetch() for a hash that is neither
 * held nor backing off. An answer that passes the checks goes through store(), which evicts before
 * it publishes, so listeners see one change per picture. The maps and sets are keyed by
 * fingerprint, except m_inFlight and m_failures, which use fingerprint and hash together.
 */
#include "core/services/discovery/service/peer_avatars_notifier.h"

#include "platform/async/guard.h"
#include "platform/http/client/http_client.h"
#include "platform/providers/provider_container.h"

#include <QMetaObject>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("discovery");
constexpr char kAvatarPath[] = "/api/tembrel/v1/avatar";

QString fetchKey(const QString &fingerprint, const QString &hash)
{
    return fingerprint + QLatin1Char(':') + hash;
}

bool startsWith(const QByteArray &bytes, qsizetype offset, const char *signature)
{
    // Reads the signature up to its terminating zero, so one that holds a zero byte would be cut
    // short.
    const QByteArray expected(signature);
    return bytes.size() >= offset + expected.size() && bytes.mid(offset, expected.size()) == expected;
}

} // namespace

PeerAvatarsNotifier::PeerAvatarsNotifier(Options options) : StateNotifier({}), m_options(std::move(options))
{
}

bool PeerAvatarsNotifier::looksLikeImage(const QByteArray &bytes)
{
    // RIFF also heads other formats such as WAV, so bytes 8 to 11 must say WEBP. ISO media begins
    // with a four-byte box size, so its mark stands at 4.
    return startsWith(bytes, 0, "\x89PNG") || startsWith(bytes, 0, "\xFF\xD8\xFF") || startsWith(bytes, 0, "GIF8") ||
           (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) || startsWith(bytes, 0, "BM") ||
           startsWith(bytes, 4, "ftyp");
}

void PeerAvatarsNotifier::setPeers(QList<DiscoveredDevice> peers)
{
    // Only the latest list is synchronised when several arrive in one turn.
    const quint64 generation = ++m_syncGeneration;
    // Two calls in one turn queue generations 1 and 2; when the first runs, the counter is already
    // 2, so it does nothing. With this as context, Qt drops the queued call if the notifier is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, generation, peers = std::move(peers)] {
            if (generation == m_syncGeneration)
                guard(kArea, [&] { sync(peers); });
        },
        Qt::QueuedConnection);
}

void PeerAvatarsNotifier::sync(const QList<DiscoveredDevice> &peers)
{
    const Timestamp now = m_options.clock();
    bool dropped = false;
    m_visible.clear();
    for (const DiscoveredDevice &peer : peers) {
        if (peer.fingerprint.isEmpty())
            continue;
        m_visible.insert(peer.fingerprint);
        m_lastUsed.insert(peer.fingerprint, ++m_useCounter);
        m_announced.insert(peer.fingerprint, peer.avatarHash);
        // An empty hash means the peer has no picture now. m_announced already holds it, so a
        // fetch still under way for an older hash keeps nothing.
        if (peer.avatarHash.isEmpty()) {
            if (m_images.remove(peer.fingerprint) > 0)
                dropped = true;
            m_hashes.remove(peer.fingerprint);
            continue;
        }
        if (m_hashes.value(peer.fingerprint) == peer.avatarHash)
            continue;
        // With the default back-off of 30000 ms, a failure at 0 blocks the same hash up to 29999
        // ms; a sync at 30000 fetches again.
        const auto failed = m_failures.constFind(fetchKey(peer.fingerprint, peer.avatarHash));
        if (failed != m_failures.cend() && now - failed->at < m_options.failureBackoff)
            continue;
        spawn(kArea, fetch(QPointer(this), peer));
    }
    forgetBeyondUse();
    if (dropped)
        publish();
}

// Peers that are gone leave nothing behind but their picture (bounded by the cache): fresh peers that come and
// go cannot grow the maps. A failure also lapses once its back-off has passed.
void PeerAvatarsNotifier::forgetBeyondUse()
{
    m_announced.removeIf([this](const auto &entry) {
        return !m_visible.contains(entry.key()) && !m_images.contains(entry.key()) &&
               !m_inFlight.contains(fetchKey(entry.key(), entry.value()));
    });
    m_lastUsed.removeIf(
        [this](const auto &entry) { return !m_images.contains(entry.key()) && !m_visible.contains(entry.key()); });
    const Timestamp now = m_options.clock();
    m_failures.removeIf([&](const auto &entry) {
        return !m_visible.contains(entry.value().fingerprint) || now - entry.value().at >= m_options.failureBackoff;
    });
}

qsizetype PeerAvatarsNotifier::trackedPeers() const
{
    QSet<QString> peers = m_visible;
    for (const QString &fingerprint : m_images.keys() + m_hashes.keys() + m_announced.keys() + m_lastUsed.keys())
        peers.insert(fingerprint);
    for (const Failure &failure : m_failures)
        peers.insert(failure.fingerprint);
    return peers.size();
}

QCoro::Task<> PeerAvatarsNotifier::fetch(QPointer<PeerAvatarsNotifier> self, DiscoveredDevice peer)
{
    const QString key = fetchKey(peer.fingerprint, peer.avatarHash);
    // QCoro runs a task at once up to its first suspension, so self is still set here. Repeated
    // syncs during a fetch stop at this check.
    if (self->m_inFlight.contains(key))
        co_return;
    self->m_inFlight.insert(key);

    HttpClientOptions options;
    options.connectTimeout = kConnectTimeout;
    auto client = std::make_unique<HttpClient>(options);
    HttpClientRequest request;
    request.url = QUrl(peer.baseUrl() + QLatin1String(kAvatarPath)).toEncoded();
    request.timeout = kFetchLimit;
    request.closeConnection = true;
    // A declared length over the cap ends the exchange before any body byte is read.
    request.maxResponseBytes = kMaxAvatarBytes;
    const HttpClientResult answer = co_await client->send(std::move(request));
    client->close();
    if (!self)
        co_return;
    self->m_inFlight.remove(key);
    const QByteArray &body = answer.response.body;
    if (answer.ok() && answer.response.status == 200 && !body.isEmpty() && looksLikeImage(body)) {
        self->m_failures.remove(key);
        // A slow fetch of an older hash must not replace the picture of the newer one.
        if (self->m_announced.value(peer.fingerprint) == peer.avatarHash)
            self->store(peer.fingerprint, peer.avatarHash, body);
    } else {
        self->m_failures.insert(key, {peer.fingerprint, self->m_options.clock()});
    }
}

void PeerAvatarsNotifier::store(const QString &fingerprint, const QString &hash, QByteArray bytes)
{
    m_images.insert(fingerprint, std::move(bytes));
    m_hashes.insert(fingerprint, hash);
    // The new picture gets the highest count, yet when room is short it goes first if its peer is
    // hidden and the others are visible.
    m_lastUsed.insert(fingerprint, ++m_useCounter);
    evictBeyondLimits();
    publish();
}

void PeerAvatarsNotifier::evictBeyondLimits()
{
    const auto totalBytes = [this] {
        qint64 total = 0;
        for (const QByteArray &image : std::as_const(m_images))
            total += image.size();
        return total;
    };
    // Seventeen pictures of 2 MiB make 34 MiB, so one goes, and the remaining 32 MiB are not over
    // the limit. The last picture stays whatever its size.
    while (m_images.size() > kMaxCachedAvatars || (m_images.size() > 1 && totalBytes() > kMaxCachedBytes)) {
        // Hidden peers go before visible ones; within each, the least recently seen first.
        const auto victim =
            std::min_element(m_images.keyBegin(), m_images.keyEnd(), [this](const QString &a, const QString &b) {
                const bool aVisible = m_visible.contains(a);
                const bool bVisible = m_visible.contains(b);
                if (aVisible != bVisible)
                    return !aVisible;
                return m_lastUsed.value(a) < m_lastUsed.value(b);
            });
        // Copied, since the first remove() invalidates the iterator and the second still needs the
        // key. Dropping the hash as well lets a later sync fetch the picture again.
        const QString fingerprint = *victim;
        m_images.remove(fingerprint);
        m_hashes.remove(fingerprint);
    }
    forgetBeyondUse();
}

void PeerAvatarsNotifier::publish()
{
    setState(m_images);
}
} // namespace tembrel
