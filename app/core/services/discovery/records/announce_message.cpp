#include "core/services/discovery/records/announce_message.h"

#include "core/services/discovery/records/peer_field_limits.h"

namespace tembrel {
namespace {

const QString kUnknownAlias = QStringLiteral("Unknown");
const QString kDefaultVersion = QStringLiteral("1.0");

} // namespace

Json AnnounceMessage::toJson() const
{
    Json object = Json::object();
    object["alias"] = json::fromText(alias);
    object["version"] = json::fromText(version);
    object["deviceModel"] = json::fromTextOrNull(deviceModel);
    object["deviceType"] = json::fromText(TemDeviceTypeX::toWire(deviceType));
    object["fingerprint"] = json::fromText(fingerprint);
    object["port"] = port;
    object["protocol"] = json::fromText(protocol);
    object["download"] = download;
    object["announce"] = announce;
    if (!avatarHash.isEmpty())
        object["avatarHash"] = json::fromText(avatarHash);
    if (!emoji.isEmpty())
        object["emoji"] = json::fromText(emoji);
    if (!colorTag.isEmpty())
        object["colorTag"] = json::fromText(colorTag);
    return object;
}

QByteArray AnnounceMessage::encode() const
{
    return json::dumpBytes(toJson());
}

AnnounceMessage AnnounceMessage::asAnswer() const
{
    AnnounceMessage answer = *this;
    answer.announce = false;
    return answer;
}

AnnounceMessage AnnounceMessage::fromJson(const Json &object)
{
    namespace limits = PeerFieldLimits;
    AnnounceMessage message;
    message.alias = limits::alias(json::optText(object, "alias").value_or(kUnknownAlias));
    message.version = limits::version(json::optText(object, "version").value_or(kDefaultVersion));
    message.deviceModel = limits::modelOrNull(json::optText(object, "deviceModel"));
    message.deviceType = TemDeviceTypeX::fromWire(json::optText(object, "deviceType"));
    message.fingerprint = limits::fingerprint(json::optText(object, "fingerprint").value_or(QString()));
    message.port = limits::port(json::find(object, "port"));
    message.protocol = limits::protocol(json::optText(object, "protocol"));
    message.download = json::optBool(object, "download").value_or(false);
    message.announce = json::optBool(object, "announce").value_or(true);
    message.avatarHash = limits::avatarHash(json::optText(object, "avatarHash").value_or(QString()));
    message.emoji = limits::emoji(json::optText(object, "emoji").value_or(QString()));
    message.colorTag = limits::colorTag(json::optText(object, "colorTag").value_or(QString()));
    return message;
}

std::optional<AnnounceMessage> AnnounceMessage::tryDecode(const QByteArray &datagram)
{
    const auto parsed = json::parse(datagram);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    try {
        return fromJson(*parsed);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace tembrel
