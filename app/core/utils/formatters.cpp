/*
 * Turns byte counts, speeds, ages and file names into the texts and kinds that the interface
 * shows. Byte counts climb through the units by 1024 and are rounded in exact integer arithmetic,
 * while speeds are real numbers and are rounded in floating point. Input without a usable reading
 * gives a dash, no value or a general kind instead of an error.
 */
#include "core/utils/formatters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tembrel {

namespace {

const QString kNoValue = QStringLiteral("\u2014");
constexpr qint64 kUnitStep = 1024;

// numerator / denominator rounded to `decimals` places, ties away from zero, computed exactly in integers so
// that 1280 B is 1.3 KB and not printf's 1.2.
QString exactDecimal(qint64 numerator, qint64 denominator, int decimals)
{
    // Scaling can leave the 64-bit range: a count near the top of qint64 times 100 does not fit.
    __int128 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = numerator < 0;
    // Widened before the sign is flipped, because the lowest qint64 has no positive counterpart in
    // 64 bits.
    const __int128 n = (negative ? -static_cast<__int128>(numerator) : static_cast<__int128>(numerator)) * scale;
    // For 1280 over 1024 with one decimal, n is 12800, q is 12 and the remainder 512; twice that
    // reaches 1024, so q becomes 13 and reads as 1.3.
    __int128 q = n / denominator;
    if (2 * (n % denominator) >= denominator)
        ++q;
    const qint64 whole = static_cast<qint64>(q / scale);
    const qint64 fraction = static_cast<qint64>(q % scale);
    QString text = QString::number(whole);
    // The fraction is padded with leading zeros, so 5 hundredths read as .05 and not .5.
    if (decimals > 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    // The sign is dropped when the rounded value is zero, so a tiny negative never reads as minus
    // zero.
    return negative && q != 0 ? QLatin1Char('-') + text : text;
}

// A real value rounded to `decimals` places with ties away from zero.
QString roundedDecimal(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(value * scale) / scale, 'f', decimals);
}

} // namespace

QString formatBytes(qint64 bytes)
{
    static const std::array<QString, 5> units = {QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
                                                 QStringLiteral("TB"), QStringLiteral("PB")};
    if (bytes < 0)
        return kNoValue;
    if (bytes < kUnitStep)
        return QString::number(bytes) + QStringLiteral(" B");
    int index = 0;
    qint64 divisor = kUnitStep;
    // The index stops at the last unit, which keeps the divisor at 2^50 or below; the largest
    // qint64 reads as 8192.00 PB.
    while (bytes / divisor >= kUnitStep && index < 4) {
        divisor *= kUnitStep;
        ++index;
    }
    return exactDecimal(bytes, divisor, index < 2 ? 1 : 2) + QLatin1Char(' ') + units[static_cast<size_t>(index)];
}

QString formatBytesLocalised(qint64 bytes, const Translations &texts)
{
    const std::array<const QString *, 6> units = {&texts.common.size_bytes, &texts.common.size_kb,
                                                  &texts.common.size_mb,    &texts.common.size_gb,
                                                  &texts.common.size_tb,    &texts.common.size_pb};
    int index = 0;
    qint64 divisor = 1;
    // Starts at bytes with a divisor of 1. A negative count never reaches the step, so the loop
    // leaves it in bytes.
    while (index < 5 && bytes / divisor >= kUnitStep) {
        divisor *= kUnitStep;
        ++index;
    }
    return exactDecimal(bytes, divisor, index == 0 ? 0 : 1) + QLatin1Char(' ') + *units[static_cast<size_t>(index)];
}

std::optional<std::chrono::seconds> remainingTime(qint64 remainingBytes, std::optional<double> bytesPerSecond)
{
    // Written as a negated comparison so that a NaN speed, which compares false with everything,
    // is refused too.
    if (remainingBytes <= 0 || !bytesPerSecond || !(*bytesPerSecond > 0))
        return std::nullopt;
    const double seconds = static_cast<double>(remainingBytes) / *bytesPerSecond;
    // The range is checked before rounding because llround has no defined result for infinite or
    // huge values. A time under half a second passes and becomes 0 s.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > static_cast<double>(kMaxRemainingTime.count()))
        return std::nullopt;
    return std::chrono::seconds(std::llround(seconds));
}

QString formatSpeedInUnit(std::optional<double> bytesPerSecond, SpeedUnit unit)
{
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond) || *bytesPerSecond <= 0)
        return kNoValue;
    const double speed = *bytesPerSecond;
    // Mbps counts bits in decimal millions, the other two count bytes in binary steps: 1,250,000
    // bytes per second is 10.0 Mbps but 1.2 MB/s.
    switch (unit) {
    case SpeedUnit::mbps:
        return roundedDecimal(speed * 8 / 1'000'000, 1) + QStringLiteral(" Mbps");
    case SpeedUnit::mbPerSec:
        return roundedDecimal(speed / 1'048'576, 1) + QStringLiteral(" MB/s");
    case SpeedUnit::gbPerSec:
        return roundedDecimal(speed / 1'073'741'824, 2) + QStringLiteral(" GB/s");
    }
    return kNoValue;
}

QString relativeTime(std::chrono::milliseconds age, const Translations &texts, const QDateTime &now,
                     RelativeTimeForm form)
{
    using namespace std::chrono;
    const bool unitsOnly = form == RelativeTimeForm::unitsOnly;
    const qint64 secondsOld = duration_cast<seconds>(age).count();
    const texts::CommonTexts &common = texts.common;
    if (!unitsOnly && (age.count() < 0 || secondsOld < 30))
        return common.time_now;
    // With unitsOnly a time to come lands here with a negative count, which is raised to 0.
    if (secondsOld < 60)
        return common.time_seconds_ago(std::max<qint64>(secondsOld, 0));
    if (secondsOld < 3600)
        return common.time_minutes_ago(secondsOld / 60);
    if (secondsOld < 86400)
        return common.time_hours_ago(secondsOld / 3600);
    if (unitsOnly || secondsOld < 30 * 86400)
        return common.time_days_ago(secondsOld / 86400);
    // The event's moment is rebuilt from `now` and the age, so `now` must be the instant the age
    // was measured against.
    return now.addMSecs(-age.count()).toLocalTime().date().toString(Qt::ISODate);
}

FileItemKind::Kind fileKindFromName(const QString &name)
{
    struct Group
    {
        FileItemKind::Kind kind;
        QStringList suffixes;
    };
    static const std::array<Group, 4> groups = {{
        {FileItemKind::Image,
         {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
          QStringLiteral(".webp"), QStringLiteral(".bmp"), QStringLiteral(".heic"), QStringLiteral(".svg")}},
        {FileItemKind::Video,
         {QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".mkv"), QStringLiteral(".webm"),
          QStringLiteral(".avi")}},
        {FileItemKind::Audio,
         {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"), QStringLiteral(".m4a"),
          QStringLiteral(".ogg"), QStringLiteral(".aac")}},
        {FileItemKind::Doc,
         {QStringLiteral(".pdf"), QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".txt"),
          QStringLiteral(".md"), QStringLiteral(".rtf")}},
    }};
    // The suffixes are lower case and include their dot, so "Photo.JPG" is an image while a file
    // named just "jpg" stays a plain file. Only the end of the name counts.
    const QString lower = name.toLower();
    for (const Group &group : groups) {
        for (const QString &suffix : group.suffixes) {
            if (lower.endsWith(suffix))
                return group.kind;
        }
    }
    return FileItemKind::File;
}

} // namespace tembrel
