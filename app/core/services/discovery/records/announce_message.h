#pragma once

#include "core/services/discovery/records/tem_device_type.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

// One discovery datagram. An answer is the same message with `announce` false.
struct AnnounceMessage
{
    QString alias;
    std::optional<QString> deviceModel;
    TemDeviceType deviceType = TemDeviceType::unknown;
    QString fingerprint;
    int port = 0;
    QString protocol;
    bool download = false;
    bool announce = true;
    QString version;
    QString emoji;
    QString colorTag;
    QString avatarHash;

    // Keys in datagram order; "deviceModel" is always written (null when absent), "avatarHash", "emoji" and
    // "colorTag" only when not empty.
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
