#pragma once

#include "core/services/preferences/speed_unit.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tembrel {

// The icon kinds of file rows.
enum class FileItemKind { file, image, video, audio, doc };

// A byte count with fixed unit texts: "—" below zero, whole bytes below 1 KiB, then KB and MB with one decimal
// and GB, TB and PB with two. Ties round away from zero.
QString formatBytes(qint64 bytes);

// A byte count through the localised unit texts (B, KB, MB, GB, TB, PB by index): no decimals for bytes, exactly
// one otherwise. Negative counts stay in bytes with their sign.
using SizeUnitTexts = std::function<QString(int unitIndex)>;
QString formatBytesLocalised(qint64 bytes, const SizeUnitTexts &unitText);

// Bytes per second in the chosen unit; "—" for no speed, zero, negative or non-finite speeds.
QString formatSpeedInUnit(std::optional<double> bytesPerSecond, SpeedUnit unit);

// The localised texts of relative ages, each taking the whole count.
struct RelativeTimeTexts {
    std::function<QString()> now;
    std::function<QString(qint64)> secondsAgo;
    std::function<QString(qint64)> minutesAgo;
    std::function<QString(qint64)> hoursAgo;
    std::function<QString(qint64)> daysAgo;
};

// An age as relative text ("now" below 30 s, then seconds, minutes, hours, days), or the local date
// (yyyy-MM-dd) of the event from 30 days on. Counts are truncated.
QString relativeTime(std::chrono::milliseconds age, const RelativeTimeTexts &texts,
                     const QDateTime &now = QDateTime::currentDateTime());

// The file row kind of a name, by its lower-cased ending.
FileItemKind fileKindFromName(const QString &name);

} // namespace tembrel
