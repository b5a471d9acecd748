#pragma once

#include "core/i18n/locale_settings.h"
#include "core/utils/file_item_kind.h"
#include "core/utils/speed_unit.h"
#include "i18n/translations.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace tembrel {

// A byte count with fixed unit texts: "—" below zero, whole bytes below 1 KiB, then KB and MB with one decimal
// and GB, TB and PB with two. Ties round away from zero.
QString formatBytes(qint64 bytes);

// A byte count through the localised unit texts (B, KB, MB, GB, TB, PB): no decimals for bytes, exactly one
// otherwise. Negative counts stay in bytes with their sign.
QString formatBytesLocalised(qint64 bytes, const Translations &texts = t());

// Bytes per second in the chosen unit; "—" for no speed, zero, negative or non-finite speeds.
QString formatSpeedInUnit(std::optional<double> bytesPerSecond, SpeedUnit unit);

// The longest remaining time worth showing: seven days.
inline constexpr std::chrono::seconds kMaxRemainingTime{7 * 24 * 3600};

// The time left for `remainingBytes` at a speed, in whole seconds (halves away from zero); none without bytes left
// or a speed above zero, and for a time that is not finite or beyond kMaxRemainingTime.
std::optional<std::chrono::seconds> remainingTime(qint64 remainingBytes, std::optional<double> bytesPerSecond);

// The two ways screens tell an age.
enum class RelativeTimeForm {
    // "now" below 30 s (and for a time to come), then seconds, minutes, hours and days, and from 30 days on the
    // local date (yyyy-MM-dd) of the event.
    nowOrDate,
    // Seconds (a time to come is 0 s ago), minutes, hours, then days however many.
    unitsOnly,
};

// An age as relative text in the given form. Counts are truncated.
QString relativeTime(std::chrono::milliseconds age, const Translations &texts = t(),
                     const QDateTime &now = QDateTime::currentDateTime(),
                     RelativeTimeForm form = RelativeTimeForm::nowOrDate);

// The file row kind of a name, by its lower-cased ending.
FileItemKind::Kind fileKindFromName(const QString &name);

} // namespace tembrel
