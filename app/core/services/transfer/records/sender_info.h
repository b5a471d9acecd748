#pragma once

#include "core/services/discovery/records/peer_identity.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tembrel {

// The identity of a device that registers with this receiver or sends to it. A sender always speaks this
// system's protocol version. A kind it names without a wire name is unknown, as its datagrams read, so discovery
// lists one kind for the peer however it heard of it; unknown goes out as "desktop".
struct SenderInfo : PeerIdentity
{
    std::optional<QString> ip; // where a registration came from; never written

    // `peer` as a sender: this system's protocol version, and desktop for the unknown kind.
    static SenderInfo of(PeerIdentity peer, std::optional<QString> ip = std::nullopt);

    // "alias", "version", "deviceModel" (null when none), "deviceType", "fingerprint", "port", "protocol", then
    // "avatarHash", "emoji" and "colorTag" each only when not empty.
    Json toJson() const;

    // The body of a registration: every identity key but "version", with the defaults for missing or null keys
    // ("desktop" for the kind) and through the peer field limits. A present key of the wrong JSON type throws
    // std::runtime_error.
    static SenderInfo fromRegisterJson(const Json &object, std::optional<QString> remoteIp);
    // The "info" object of a prepare-upload: as a registration, but avatar hash, emoji and colour tag stay empty.
    static SenderInfo fromPrepareUploadJson(const Json &object);

    friend bool operator==(const SenderInfo &, const SenderInfo &) = default;
};

} // namespace tembrel
