#include "core/services/transfer/records/sender_info.h"

#include "core/services/discovery/records/protocol.h"
#include "core/services/discovery/records/tem_device_type.h"

namespace tembrel {
namespace {

// A peer's identity is bounded here exactly as discovery bounds it, so no screen, log line or stored history
// entry ever holds an unbounded alias or control characters from a sender.
SenderInfo readHead(const Json &object)
{
    json::expectObject(object, "the sender identity");
    SenderInfo info;
    info.identity() = PeerIdentity::fromHeadJson(object, PeerIdentity::HeadReading::sender);
    return info;
}

} // namespace

SenderInfo SenderInfo::of(PeerIdentity peer, std::optional<QString> ip)
{
    SenderInfo info;
    info.identity() = std::move(peer);
    info.version = QString::fromLatin1(TembrelProtocol::kVersion);
    if (info.deviceType == TemDeviceType::unknown)
        info.deviceType = TemDeviceType::desktop;
    info.ip = std::move(ip);
    return info;
}

Json SenderInfo::toJson() const
{
    Json object = Json::object();
    writeHeadJson(object);
    writeLookJson(object);
    return object;
}

SenderInfo SenderInfo::fromRegisterJson(const Json &object, std::optional<QString> remoteIp)
{
    SenderInfo info = readHead(object);
    info.readLookJson(object);
    info.ip = std::move(remoteIp);
    return info;
}

SenderInfo SenderInfo::fromPrepareUploadJson(const Json &object)
{
    return readHead(object);
}

} // namespace tembrel
