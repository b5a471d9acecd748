/*
 * Checks how Timestamp converts between ISO 8601 text, microseconds since the epoch and QDateTime,
 * and how it compares and adds. Local readings depend on the time zone of the process, which a
 * global environment pins before the first test runs. Expected values can therefore be written as
 * offsets from one UTC instant.
 */
#include "platform/time/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using tembrel::Timestamp;

namespace {

// Local time is fixed at UTC+2 (no daylight saving) so local readings have a known instant.
class FixedZone : public ::testing::Environment
{
public:
    // POSIX zone strings count westward as positive, so "TST-2" lies two hours east of UTC.
    // tzset() makes the C library take up the new value.
    void SetUp() override
    {
        ::setenv("TZ", "TST-2", 1);
        ::tzset();
    }
};
// Registered during static initialisation, so no main() has to know of it; googletest owns and
// deletes the object.
const auto *const fixedZone = ::testing::AddGlobalTestEnvironment(new FixedZone);

// 2024-03-05T14:07:09Z in microseconds.
constexpr qint64 kInstant = 1'709'647'629'000'000;
constexpr qint64 kHour = 3'600'000'000;

} // namespace

TEST(Timestamp, ParsesTheIsoForms)
{
    struct Case
    {
        const char16_t *text;
        qint64 micros;
        bool utc;
    };
    // A seventh fraction digit is cut off, not rounded: .1234567 gives 123456. Text with an offset
    // counts as UTC, text without one as local. The bare date is local midnight, 22:00Z on the day
    // before, hence 14:07:09 and two more hours back.
    const Case cases[] = {
        {u"2024-03-05T14:07:09Z", kInstant, true},
        {u"2024-03-05T14:07:09z", kInstant, true},
        {u"2024-03-05T14:07:09.123Z", kInstant + 123'000, true},
        {u"2024-03-05T14:07:09.123456Z", kInstant + 123'456, true},
        {u"2024-03-05T14:07:09.1234567Z", kInstant + 123'456, true},
        {u"2024-03-05T14:07:09,5Z", kInstant + 500'000, true},
        {u"2024-03-05T16:07:09+02:00", kInstant, true},
        {u"2024-03-05T16:07:09+0200", kInstant, true},
        {u"2024-03-05T12:07:09-02", kInstant, true},
        {u"2024-03-05 14:07:09Z", kInstant, true},
        {u"20240305T140709Z", kInstant, true},
        {u"2024-03-05T16:07:09.123", kInstant + 123'000, false},
        {u"2024-03-05T16:07:09", kInstant, false},
        {u"2024-03-05t16:07", kInstant - 9'000'000, false},
        {u"2024-03-05T16", kInstant - 7 * 60'000'000 - 9'000'000, false},
        {u"2024-03-05", kInstant - 14 * kHour - 7 * 60'000'000 - 9'000'000 - 2 * kHour, false},
        {u"1969-12-31T23:59:59.999999Z", -1, true},
    };
    for (const Case &c : cases) {
        const auto parsed = Timestamp::parseIso8601(QStringView(c.text));
        // Must be an ASSERT, since the lines below dereference the result.
        ASSERT_TRUE(parsed) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(parsed->microsecondsSinceEpoch(), c.micros) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(parsed->isUtc(), c.utc) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Timestamp, RefusesOtherShapesAndOutOfRangeFields)
{
    // Each text breaks one rule, such as the length of February, an hour of 24, an offset of a
    // single digit or characters left over at either end.
    for (const char16_t *text :
         {u"", u"yesterday", u"2024-3-05", u"2024-03", u"2024-13-01", u"2024-02-30", u"2024-03-05T24:00:00",
          u"2024-03-05T14:60", u"2024-03-05T14:07:61", u"2024-03-05T14:07:09.", u"2024-03-05T14:07:09Zx",
          u"2024-03-05T14:07:09+2", u"2024-03-05T14:07:09+02:", u"2024-03-05T14:", u"2024-03-05T", u" 2024-03-05",
          u"2024-03-05T14:07:09+24:00"}) {
        EXPECT_FALSE(Timestamp::parseIso8601(QStringView(text))) << QString::fromUtf16(text).toStdString();
    }
}

TEST(Timestamp, WritesMillisecondsMicrosecondsOnlyWhenSetAndZOnlyForUtc)
{
    const Timestamp utc = Timestamp::fromMicrosecondsSinceEpoch(kInstant, true);
    EXPECT_EQ(utc.toIso8601(), QStringLiteral("2024-03-05T14:07:09.000Z"));
    EXPECT_EQ(utc.toLocal().toIso8601(), QStringLiteral("2024-03-05T16:07:09.000"));
    EXPECT_EQ((utc + std::chrono::microseconds(123'456)).toIso8601(), QStringLiteral("2024-03-05T14:07:09.123456Z"));
    EXPECT_EQ((utc + std::chrono::microseconds(7)).toIso8601(), QStringLiteral("2024-03-05T14:07:09.000007Z"));
    // One microsecond before the epoch has to borrow from the second, not print a negative
    // fraction.
    EXPECT_EQ(Timestamp::fromMicrosecondsSinceEpoch(-1, true).toIso8601(),
              QStringLiteral("1969-12-31T23:59:59.999999Z"));
}

TEST(Timestamp, WrittenTextReadsBackEqual)
{
    for (const Timestamp t :
         {Timestamp::now(), Timestamp::nowUtc(), Timestamp::fromMicrosecondsSinceEpoch(kInstant + 5),
          Timestamp::fromMicrosecondsSinceEpoch(-1'234'567, true)}) {
        EXPECT_EQ(Timestamp::parseIso8601(t.toIso8601()), t) << t.toIso8601().toStdString();
    }
}

TEST(Timestamp, EqualityKeepsTheFlagOrderingComparesInstants)
{
    const Timestamp local = Timestamp::fromMicrosecondsSinceEpoch(kInstant);
    const Timestamp utc = local.toUtc();
    // The two are unequal although neither is less, so an ordered container using < would treat
    // them as duplicates.
    EXPECT_NE(local, utc);
    EXPECT_FALSE(local < utc);
    EXPECT_FALSE(utc < local);
    EXPECT_LT(local, local + std::chrono::microseconds(1));
    EXPECT_EQ((local + std::chrono::seconds(3)) - local, std::chrono::seconds(3));
    // QDateTime holds milliseconds; this instant is a whole second, so nothing is lost on the way.
    EXPECT_EQ(Timestamp::fromDateTime(local.toDateTime()), local);
}
