#pragma once

#include "core/services/discovery/records/tem_device_type.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tembrel {

// Who a peer is and where it serves, as the records that name a device carry it: announcements and found peers
// embed it. A value.
struct PeerIdentity
{
    QString alias;
    // The protocol version the peer speaks.
    QString version;
    std::optional<QString> deviceModel;
    TemDeviceType deviceType = TemDeviceType::unknown;
    QString fingerprint;
    int port = 0;
    QString protocol;
    QString avatarHash;
    QString emoji;
    QString colorTag;

    // The keys that open every identity object, in their order: "alias", "version", "deviceModel" (null when
    // none), "deviceType", "fingerprint", "port", "protocol".
    void writeHeadJson(Json &object) const;
    // The keys that close it: "avatarHash", "emoji" and "colorTag", each only when not empty.
    void writeLookJson(Json &object) const;

    // The readers of the same keys, with their defaults ("Unknown" alias, protocol version 1.0, "http") and
    // through the peer field limits. A null counts as absent; a text key holding another JSON type throws
    // std::runtime_error, "port" never does.
    static PeerIdentity fromHeadJson(const Json &object);
    void readLookJson(const Json &object);

    // Every text and the port passed through the peer field limits; the kind unchanged.
    PeerIdentity sanitized() const;

    const PeerIdentity &identity() const { return *this; }
    PeerIdentity &identity() { return *this; }

    friend bool operator==(const PeerIdentity &, const PeerIdentity &) = default;
};

} // namespace tembrel
