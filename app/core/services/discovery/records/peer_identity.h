#pragma once

#include "core/services/discovery/records/protocol.h"
#include "core/services/discovery/records/tem_device_type.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tembrel {

// Who a device is and where it serves, as every record that names one carries it: announcements, found peers,
// senders and this device's own identity embed it. A value.
struct PeerIdentity
{
    // How a reader takes the keys on which a peer's own announcement and a sender's identity differ.
    enum class HeadReading {
        // An announcement or "info" answer: "version" is read, and "port" may be any number or a text.
        peer,
        // A registration or prepare-upload: "version" is not read (it stays this system's), "port" must be an
        // integer, and a missing "deviceType" is "desktop".
        sender,
    };

    QString alias;
    // The protocol version the device speaks.
    QString version = QString::fromLatin1(TembrelProtocol::kVersion);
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

    // The readers of the same keys, with their defaults ("Unknown" alias, protocol version 1.0, port 54317, "http")
    // and through the peer field limits. A null counts as absent; a text key holding another JSON type throws
    // std::runtime_error, and so does a "port" that is no integer when read as a sender's.
    static PeerIdentity fromHeadJson(const Json &object, HeadReading reading = HeadReading::peer);
    void readLookJson(const Json &object);

    // Every text and the port passed through the peer field limits; the kind unchanged.
    PeerIdentity sanitized() const;

    const PeerIdentity &identity() const { return *this; }
    PeerIdentity &identity() { return *this; }

    friend bool operator==(const PeerIdentity &, const PeerIdentity &) = default;
};

} // namespace tembrel
