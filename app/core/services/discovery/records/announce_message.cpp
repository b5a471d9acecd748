/*
 * Turns announcements into JSON datagrams and back. Writing puts the two flags between the
 * identity's head and look keys; reading goes through the PeerIdentity readers, so the field
 * limits have been applied before a message is returned. tryDecode turns the exceptions that
 * fromJson lets through into an empty result.
 */
#include "core/services/discovery/records/announce_message.h"

namespace tembrel {

Json AnnounceMessage::toJson() const
{
    Json object = Json::object();
    writeHeadJson(object);
    object["download"] = download;
    object["announce"] = announce;
    writeLookJson(object);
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
    AnnounceMessage message;
    message.identity() = PeerIdentity::fromHeadJson(object);
    message.download = json::optBool(object, "download").value_or(false);
    // A datagram without "announce" counts as an announcement, not as an answer.
    message.announce = json::optBool(object, "announce").value_or(true);
    message.readLookJson(object);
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
