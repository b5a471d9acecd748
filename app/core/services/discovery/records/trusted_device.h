#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace tembrel {

// A peer the user chose to trust, keyed by the fingerprint it announces.
struct TrustedDevice
{
    QString fingerprint;
    // The peer's display name when trusted, kept current from its announcements.
    QString alias;
    std::optional<QString> deviceModel;
    // The wire name of the peer's kind, kept as text.
    QString deviceType;
    Timestamp addedAt;

    // {"fingerprint", "alias", "deviceModel" (null when none), "deviceType", "addedAt" (local time, no zone)}.
    Json toJson() const;

    // None when the value is not an object, the fingerprint is missing or empty, or a key holds another JSON
    // type. A missing alias reads as "Unknown", a missing kind as "desktop", and a missing or unreadable
    // "addedAt" as `now`.
    static std::optional<TrustedDevice> fromJson(const Json &json, Timestamp now);

    friend bool operator==(const TrustedDevice &, const TrustedDevice &) = default;
};

} // namespace tembrel
