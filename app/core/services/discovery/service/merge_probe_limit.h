#pragma once

#include "platform/time/timestamp.h"

#include <QHash>
#include <QString>

#include <chrono>

namespace tembrel {

// How many probes of peers that were merged may run at once, and how many probed addresses are remembered. Each
// probe holds up to two connections for up to its time limit, from the descriptors the receive server shares.
struct MergeProbeBounds
{
    int maxInFlight = 16;
    // Of those, peers heard for the first time may hold this many. The rest stays free for peers heard again, so
    // a flood of made-up peers, each heard once, cannot keep a real peer that keeps announcing from being probed.
    int maxInFlightForNew = 8;
    int maxRemembered = 1024;
};

// The probes started because of merges: which addresses were probed lately, and how many probes run now. A probe
// that finds no room is not remembered, so the peer's next announcement tries again. Event-loop thread only.
class MergeProbeLimit
{
public:
    enum class Booking {
        started,
        // The address was probed within the throttle.
        recent,
        // No room now: nothing was remembered.
        full,
    };
    // Whether the peer was in the table before this merge: decides which share of the probes it may take.
    enum class Peer { heardBefore, heardFirst };

    MergeProbeLimit(MergeProbeBounds bounds, std::chrono::milliseconds throttle);

    // Books a probe of `ip`; when it gives started, finished() must follow with the same `peer`.
    Booking book(const QString &ip, Peer peer, Timestamp now);
    void finished(Peer peer);
    // Forgets the addresses probed longer ago than `age`.
    void forgetOlderThan(std::chrono::milliseconds age, Timestamp now);
    // Forgets every address; the probes in flight stay counted until they finish.
    void forgetAll() { m_probedAt.clear(); }

private:
    const MergeProbeBounds m_bounds;
    const std::chrono::milliseconds m_throttle;
    QHash<QString, Timestamp> m_probedAt;
    int m_inFlight = 0;
    int m_inFlightForNew = 0;
};

} // namespace tembrel
