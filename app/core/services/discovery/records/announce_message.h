#pragma once

#include "core/services/discovery/records/peer_identity.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

// One discovery datagram: the sender's identity and two flags. An answer is the same message with `announce`
// false.
struct AnnounceMessage : PeerIdentity
{
    bool download = false;
    bool announce = true;

    // Keys in datagram order: the identity's head, "download", "announce", then the identity's look.
    Json toJson() const;
    // Compact UTF-8 JSON text of toJson().
    QByteArray encode() const;
    AnnounceMessage asAnswer() const;

    // Reads with the defaults and peer field limits. A null counts as absent; a text or boolean key holding
    // another JSON type throws std::runtime_error ("port" never does).
    static AnnounceMessage fromJson(const Json &object);
    // Nothing for text that is not JSON, not an object, or that fromJson refuses. Never throws.
    static std::optional<AnnounceMessage> tryDecode(const QByteArray &datagram);

    friend bool operator==(const AnnounceMessage &, const AnnounceMessage &) = default;
};

} // namespace tembrel
