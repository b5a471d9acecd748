#pragma once

#include "core/services/discovery/records/peer_identity.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tembrel {

// The identity of a device that registers with this receiver or sends to it.
struct SenderInfo
{
    QString alias;
    std::optional<QString> deviceModel;
    QString deviceType; // wire form of the device kind
    QString fingerprint;
    int port = 0;
    QString protocol;
    std::optional<QString> ip; // where a registration came from; never written
    QString avatarHash;
    QString emoji;
    QString colorTag;

    // "alias", "version" "1.0", "deviceModel" (null when none), "deviceType", "fingerprint", "port", "protocol",
    // then "avatarHash", "emoji" and "colorTag" each only when not empty.
    Json toJson() const;

    // The body of a registration: every identity key, with the defaults for missing or null keys and through the
    // peer field limits. A present key of the wrong JSON type throws std::runtime_error.
    static SenderInfo fromRegisterJson(const Json &object, std::optional<QString> remoteIp);
    // The "info" object of a prepare-upload: as a registration, but avatar hash, emoji and colour tag stay empty.
    static SenderInfo fromPrepareUploadJson(const Json &object);

    // The identity as discovery keeps peers, speaking protocol version 1.0.
    PeerIdentity identity() const;

    friend bool operator==(const SenderInfo &, const SenderInfo &) = default;
};

} // namespace tembrel
