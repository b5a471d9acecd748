/*
 * Writes an identity to JSON and reads it back in two halves, head and look, so that a caller can
 * put its own keys between them. Both readers pass the texts they keep and the port through
 * PeerFieldLimits, and sanitized does the same for an identity already in memory. fromHeadJson
 * leaves the look fields empty; a caller that wants them calls readLookJson on the result.
 */
#include "core/services/discovery/records/peer_identity.h"

#include "core/services/discovery/records/peer_field_limits.h"
#include "core/services/discovery/records/protocol.h"

namespace tembrel {

void PeerIdentity::writeHeadJson(Json &object) const
{
    object["alias"] = json::fromText(alias);
    object["version"] = json::fromText(version);
    object["deviceModel"] = json::fromTextOrNull(deviceModel);
    object["deviceType"] = json::fromText(TemDeviceTypeX::toWire(deviceType));
    object["fingerprint"] = json::fromText(fingerprint);
    object["port"] = port;
    object["protocol"] = json::fromText(protocol);
}

void PeerIdentity::writeLookJson(Json &object) const
{
    if (!avatarHash.isEmpty())
        object["avatarHash"] = json::fromText(avatarHash);
    if (!emoji.isEmpty())
        object["emoji"] = json::fromText(emoji);
    if (!colorTag.isEmpty())
        object["colorTag"] = json::fromText(colorTag);
}

PeerIdentity PeerIdentity::fromHeadJson(const Json &object, HeadReading reading)
{
    namespace limits = PeerFieldLimits;
    const bool sender = reading == HeadReading::sender;
    PeerIdentity identity;
    identity.alias = limits::alias(json::optText(object, "alias").value_or(QStringLiteral("Unknown")));
    // For a sender the key is not even looked up, so a "version" of the wrong JSON type cannot
    // make this reading throw.
    if (!sender) {
        identity.version =
            limits::version(json::optText(object, "version").value_or(QLatin1String(TembrelProtocol::kVersion)));
    }
    identity.deviceModel = limits::modelOrNull(json::optText(object, "deviceModel"));
    std::optional<QString> kind = json::optText(object, "deviceType");
    // A sender that names no kind is the desktop it would be written as; one it names is read as everywhere else.
    if (sender && !kind)
        kind = QStringLiteral("desktop");
    // A missing kind gives desktop for a sender and unknown for a peer; a name outside the wire
    // table gives unknown for both.
    identity.deviceType = TemDeviceTypeX::fromWire(kind);
    identity.fingerprint = limits::fingerprint(json::optText(object, "fingerprint").value_or(QString()));
    // A port of "8080" as text is accepted from a peer but throws for a sender. An integer out of
    // range, such as 70000, becomes the default port in both readings.
    identity.port = sender ? limits::port(json::optInt64(object, "port").value_or(limits::kDefaultPort))
                           : limits::port(json::find(object, "port"));
    identity.protocol = limits::protocol(json::optText(object, "protocol"));
    return identity;
}

// Overwrites all three fields: an absent key empties the field rather than keeping its earlier
// value.
void PeerIdentity::readLookJson(const Json &object)
{
    namespace limits = PeerFieldLimits;
    avatarHash = limits::avatarHash(json::optText(object, "avatarHash").value_or(QString()));
    emoji = limits::emoji(json::optText(object, "emoji").value_or(QString()));
    colorTag = limits::colorTag(json::optText(object, "colorTag").value_or(QString()));
}

PeerIdentity PeerIdentity::sanitized() const
{
    namespace limits = PeerFieldLimits;
    PeerIdentity clean = *this;
    clean.alias = limits::alias(alias);
    clean.version = limits::version(version);
    clean.deviceModel = limits::modelOrNull(deviceModel);
    clean.fingerprint = limits::fingerprint(fingerprint);
    // An identity whose port was never set holds 0, which is out of range and becomes the default
    // port.
    clean.port = limits::port(port);
    clean.protocol = limits::protocol(protocol);
    clean.avatarHash = limits::avatarHash(avatarHash);
    clean.emoji = limits::emoji(emoji);
    clean.colorTag = limits::colorTag(colorTag);
    return clean;
}

} // namespace tembrel
