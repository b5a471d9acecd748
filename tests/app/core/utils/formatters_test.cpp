/*
 * Pins the exact text that the byte, speed and age formatters give, and the kind a file name maps
 * to. Many inputs sit on either side of a unit change or rounding step, so a moved threshold shows
 * up as a different string. The tests share no state.
 */
#include "core/utils/formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tembrel;
using namespace std::chrono_literals;

TEST(FormatBytes, FixedUnits)
{
    // Units step by 1024: bytes print whole, KB and MB with one decimal, GB and above with two.
    // The minimum has no positive counterpart in qint64, yet must give the dash like -1.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {-1, "\u2014"},
        {std::numeric_limits<qint64>::min(), "\u2014"},
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1280, "1.3 KB"}, // 1.25: a tie goes away from zero, not to even
        {1536, "1.5 KB"},
        {1'048'575, "1024.0 KB"}, // below 1024 before rounding, so it stays in KB
        {1'048'576, "1.0 MB"},
        {5 * 1'048'576, "5.0 MB"},
        {3'221'225'472, "3.00 GB"},
        {1'099'511'627'776, "1.00 TB"},
        {1'125'899'906'842'624, "1.00 PB"},
        {std::numeric_limits<qint64>::max(), "8192.00 PB"}, // beyond 1024 PB stays in PB
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(FormatBytes, LocalisedUnits)
{
    const Translations spanish;
    const TranslationsEn english;
    // The cast gives both elements one pointer type; without it the list's type could not be
    // deduced.
    for (const Translations *texts : {&spanish, static_cast<const Translations *>(&english)}) {
        EXPECT_EQ(formatBytesLocalised(0, *texts), QStringLiteral("0 B"));
        EXPECT_EQ(formatBytesLocalised(512, *texts), QStringLiteral("512 B"));
        EXPECT_EQ(formatBytesLocalised(1024, *texts), QStringLiteral("1.0 KB"));
        EXPECT_EQ(formatBytesLocalised(1536, *texts), QStringLiteral("1.5 KB"));
        EXPECT_EQ(formatBytesLocalised(3'221'225'472, *texts), QStringLiteral("3.0 GB"));
        // Unlike in formatBytes, a negative count stays a number instead of becoming a dash.
        EXPECT_EQ(formatBytesLocalised(-5, *texts), QStringLiteral("-5 B"));
        EXPECT_EQ(formatBytesLocalised(std::numeric_limits<qint64>::max(), *texts), QStringLiteral("8192.0 PB"));
    }
}

TEST(FormatSpeed, ThreeUnitsAndNoSpeed)
{
    // Mbps counts decimal bits: 1,250,000 bytes * 8 / 1,000,000 = 10.0. The two byte units divide
    // by powers of 1024.
    EXPECT_EQ(formatSpeedInUnit(1'250'000, SpeedUnit::mbps), QStringLiteral("10.0 Mbps"));
    EXPECT_EQ(formatSpeedInUnit(1'048'576, SpeedUnit::mbPerSec), QStringLiteral("1.0 MB/s"));
    EXPECT_EQ(formatSpeedInUnit(1'310'720, SpeedUnit::mbPerSec), QStringLiteral("1.3 MB/s")); // 1.25 rounds up
    EXPECT_EQ(formatSpeedInUnit(1'073'741'824, SpeedUnit::gbPerSec), QStringLiteral("1.00 GB/s"));
    EXPECT_EQ(formatSpeedInUnit(536'870'912, SpeedUnit::gbPerSec), QStringLiteral("0.50 GB/s"));
    // 0.000008 Mbps rounds to zero but is still a speed, so it gets no dash.
    EXPECT_EQ(formatSpeedInUnit(1, SpeedUnit::mbps), QStringLiteral("0.0 Mbps"));

    // NaN fails every ordered comparison, so a plain test for speed <= 0 would let it through.
    const std::optional<double> none[] = {std::nullopt,
                                          0.0,
                                          -1.0,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity()};
    for (const auto unit : {SpeedUnit::mbps, SpeedUnit::mbPerSec, SpeedUnit::gbPerSec}) {
        for (const auto &speed : none)
            EXPECT_EQ(formatSpeedInUnit(speed, unit), QStringLiteral("\u2014"));
    }
}

TEST(RelativeTime, BoundariesInBothLanguages)
{
    const Translations spanish;
    const TranslationsEn english;
    // Fixed so the expected dates hold on any day: 30 days back from 15 March passes the end of a
    // 28-day February and lands on the 13th.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    // Ages are cut down, not rounded: 59,999 ms gives 59s. A negative age, an event ahead of now,
    // reads as now.
    const struct
    {
        std::chrono::milliseconds age;
        const char *es;
        const char *en;
    } cases[] = {
        {-5s, "ahora", "now"},
        {0s, "ahora", "now"},
        {29'999ms, "ahora", "now"},
        {30s, "hace 30s", "30s ago"},
        {59'999ms, "hace 59s", "59s ago"},
        {1min, "hace 1m", "1m ago"},
        {59min + 59s, "hace 59m", "59m ago"},
        {1h, "hace 1h", "1h ago"},
        {23h + 59min, "hace 23h", "23h ago"},
        {24h, "hace 1d", "1d ago"},
        {29 * 24h + 23h, "hace 29d", "29d ago"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(relativeTime(c.age, spanish, now), QString::fromUtf8(c.es)) << c.age.count();
        EXPECT_EQ(relativeTime(c.age, english, now), QString::fromUtf8(c.en)) << c.age.count();
    }
    // From 30 days on: the local date of the event, the same in both languages.
    EXPECT_EQ(relativeTime(30 * 24h, spanish, now), QStringLiteral("2026-02-13"));
    EXPECT_EQ(relativeTime(30 * 24h, english, now), QStringLiteral("2026-02-13"));
}

TEST(FileKind, ByLowerCasedEnding)
{
    // The dot is needed: a bare png is a plain File, while .txt is a Doc with nothing before the
    // dot. Endings such as gz and cpp fall back to File.
    const struct
    {
        const char *name;
        FileItemKind::Kind kind;
    } cases[] = {
        {"PHOTO.JPG", FileItemKind::Image}, {"notes.MD", FileItemKind::Doc},   {"a.tar.gz", FileItemKind::File},
        {"README", FileItemKind::File},     {"png", FileItemKind::File},       {"clip.webm", FileItemKind::Video},
        {"song.flac", FileItemKind::Audio}, {"icon.svg", FileItemKind::Image}, {"main.cpp", FileItemKind::File},
        {".txt", FileItemKind::Doc},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileKindFromName(QString::fromUtf8(c.name)), c.kind) << c.name;
}
