/*
 * Pins the text of outbound send ids: "out-", the time in microseconds in base 36, then a base 36
 * counter that one OutboundSendIds carries from call to call.
 */
#include "core/services/transfer/records/outbound_events.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>

using tembrel::OutboundSendIds;
using tembrel::Timestamp;

TEST(OutboundSendIds, OutTimeInBase36AndCounter)
{
    EXPECT_EQ(tembrel::toBase36(0), QStringLiteral("0"));
    EXPECT_EQ(tembrel::toBase36(35), QStringLiteral("z"));
    EXPECT_EQ(tembrel::toBase36(36), QStringLiteral("10"));
    // The largest 64-bit value needs thirteen digits.
    EXPECT_EQ(tembrel::toBase36(std::numeric_limits<quint64>::max()), QStringLiteral("3w5e11264sgsf"));

    OutboundSendIds ids;
    const Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'709'647'629'123'456);
    const QString time = tembrel::toBase36(1'709'647'629'123'456);
    EXPECT_EQ(ids.next(now), QStringLiteral("out-") + time + QStringLiteral("-0"));
    EXPECT_EQ(ids.next(now), QStringLiteral("out-") + time + QStringLiteral("-1")); // same microsecond, new id
    // Counters 2 to 9 are used up here, so the eleventh id carries 10, written "a".
    for (int i = 2; i < 10; ++i)
        ids.next(now);
    EXPECT_EQ(ids.next(now), QStringLiteral("out-") + time + QStringLiteral("-a"));
    EXPECT_TRUE(OutboundSendIds().next().startsWith(QStringLiteral("out-")));
}
