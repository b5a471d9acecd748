#include "core/services/transfer/records/sender_info.h"

#include "core/services/discovery/records/peer_field_limits.h"
#include "core/services/discovery/records/protocol.h"
#include "core/services/discovery/records/tem_device_type.h"

namespace tembrel {
namespace {

const QString kUnknownAlias = QStringLiteral("Unknown");
const QString kDefaultDeviceType = QStringLiteral("desktop");

// A peer's identity is bounded here exactly as discovery bounds it, so no screen, log line or stored history
// entry ever holds an unbounded alias or control characters from a sender.
SenderInfo readIdentity(const Json &object)
{
    namespace limits = PeerFieldLimits;
    json::expectObject(object, "the sender identity");
    SenderInfo info;
    info.alias = limits::alias(json::optText(object, "alias").value_or(kUnknownAlias));
    info.deviceModel = limits::modelOrNull(json::optText(object, "deviceModel"));
    info.deviceType = TemDeviceTypeX::toWire(
        TemDeviceTypeX::fromWire(json::optText(object, "deviceType").value_or(kDefaultDeviceType)));
    info.fingerprint = limits::fingerprint(json::optText(object, "fingerprint").value_or(QString()));
    info.port = limits::port(json::optInt64(object, "port").value_or(limits::kDefaultPort));
    info.protocol = limits::protocol(json::optText(object, "protocol"));
    return info;
}

} // namespace

Json SenderInfo::toJson() const
{
    Json object = Json::object();
    object["alias"] = json::fromText(alias);
    object["version"] = TembrelProtocol::kVersion;
    object["deviceModel"] = json::fromTextOrNull(deviceModel);
    object["deviceType"] = json::fromText(deviceType);
    object["fingerprint"] = json::fromText(fingerprint);
    object["port"] = port;
    object["protocol"] = json::fromText(protocol);
    identity().writeLookJson(object);
    return object;
}

SenderInfo SenderInfo::fromRegisterJson(const Json &object, std::optional<QString> remoteIp)
{
    namespace limits = PeerFieldLimits;
    SenderInfo info = readIdentity(object);
    info.ip = std::move(remoteIp);
    info.avatarHash = limits::avatarHash(json::optText(object, "avatarHash").value_or(QString()));
    info.emoji = limits::emoji(json::optText(object, "emoji").value_or(QString()));
    info.colorTag = limits::colorTag(json::optText(object, "colorTag").value_or(QString()));
    return info;
}

SenderInfo SenderInfo::fromPrepareUploadJson(const Json &object)
{
    return readIdentity(object);
}

PeerIdentity SenderInfo::identity() const
{
    PeerIdentity peer;
    peer.alias = alias;
    peer.version = QLatin1String(TembrelProtocol::kVersion);
    peer.deviceModel = deviceModel;
    peer.deviceType = TemDeviceTypeX::fromWire(deviceType);
    peer.fingerprint = fingerprint;
    peer.port = port;
    peer.protocol = protocol;
    peer.avatarHash = avatarHash;
    peer.emoji = emoji;
    peer.colorTag = colorTag;
    return peer;
}

} // namespace tembrel
