#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "platform/providers/providers.h"
#include "platform/time/timestamp.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>

namespace tembrel {

// The pictures of visible peers, by fingerprint, fetched from each peer's "avatar" route when its announced hash
// changes. A failed fetch of one hash is not retried for a while; a new hash is fetched at once. The cache is
// bounded: beyond its limits the least recently seen pictures go, those of peers no longer visible first.
// Failures are silent. Event-loop thread only.
class PeerAvatarsNotifier : public StateNotifier<QHash<QString, QByteArray>>
{
public:
    static constexpr qint64 kMaxAvatarBytes = 2 * 1024 * 1024;
    static constexpr int kMaxCachedAvatars = 64;
    static constexpr qint64 kMaxCachedBytes = 32 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kConnectTimeout{4000};
    static constexpr std::chrono::milliseconds kFetchLimit{5000};

    struct Options
    {
        std::chrono::milliseconds failureBackoff{30000};
        std::function<Timestamp()> clock = &Timestamp::now;
    };

    explicit PeerAvatarsNotifier(Options options);
    PeerAvatarsNotifier() : PeerAvatarsNotifier(Options{}) {}

    // Takes the visible peer list; the synchronisation runs in a later turn.
    void setPeers(QList<DiscoveredDevice> peers);

    // Whether the bytes begin like a PNG, JPEG, GIF, WebP, BMP or ISO media (HEIF, AVIF) file.
    static bool looksLikeImage(const QByteArray &bytes);

    // How many peers anything is kept for: pictures, use times, announced hashes, failures. Bounded by the visible
    // peers, the cached pictures and the fetches under way, however many peers came and went.
    qsizetype trackedPeers() const;

private:
    void sync(const QList<DiscoveredDevice> &peers);
    void store(const QString &fingerprint, const QString &hash, QByteArray bytes);
    void evictBeyondLimits();
    void publish();
    void forgetBeyondUse();
    static QCoro::Task<> fetch(QPointer<PeerAvatarsNotifier> self, DiscoveredDevice peer);

    const Options m_options;
    QHash<QString, QByteArray> m_images;
    QHash<QString, QString> m_hashes;
    // The hash each peer announced last, while it is visible, holds a picture or has a fetch under way: a fetch
    // that ends after a newer hash was announced keeps nothing.
    QHash<QString, QString> m_announced;
    QHash<QString, quint64> m_lastUsed; // fingerprint -> use counter
    quint64 m_useCounter = 0;
    QSet<QString> m_visible;
    QSet<QString> m_inFlight;
    struct Failure
    {
        QString fingerprint;
        Timestamp at;
    };
    // By fetch key.
    QHash<QString, Failure> m_failures;
    quint64 m_syncGeneration = 0;
};

} // namespace tembrel
