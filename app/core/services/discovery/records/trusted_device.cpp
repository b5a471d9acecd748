/*
 * Converts a trusted peer to a JSON object and back. Writing hands each field to a json helper;
 * reading settles the fingerprint first, because a record without one is dropped whatever else it
 * holds.
 */
#include "core/services/discovery/records/trusted_device.h"

#include <stdexcept>

namespace tembrel {

Json TrustedDevice::toJson() const
{
    Json json = Json::object();
    json["fingerprint"] = json::fromText(fingerprint);
    json["alias"] = json::fromText(alias);
    json["deviceModel"] = json::fromTextOrNull(deviceModel);
    json["deviceType"] = json::fromText(deviceType);
    json["addedAt"] = json::fromText(addedAt.toLocal().toIso8601());
    return json;
}

std::optional<TrustedDevice> TrustedDevice::fromJson(const Json &json, Timestamp now)
{
    if (!json.is_object())
        return std::nullopt;
    // One badly typed key rejects the whole record: the helper's throw skips the defaults below,
    // which serve absent keys only.
    try {
        TrustedDevice device;
        device.fingerprint = json::optText(json, "fingerprint").value_or(QString());
        if (device.fingerprint.isEmpty())
            return std::nullopt;
        device.alias = json::optText(json, "alias").value_or(QStringLiteral("Unknown"));
        device.deviceModel = json::optText(json, "deviceModel");
        device.deviceType = json::optText(json, "deviceType").value_or(QStringLiteral("desktop"));
        const std::optional<QString> addedAt = json::optText(json, "addedAt");
        const std::optional<Timestamp> parsed = addedAt ? Timestamp::parseIso8601(*addedAt) : std::nullopt;
        // An absent time and an unparsable one have both become an empty optional by now, so this
        // fallback covers either.
        device.addedAt = parsed.value_or(now);
        return device;
    } catch (const std::runtime_error &) {
        return std::nullopt;
    }
}

} // namespace tembrel
