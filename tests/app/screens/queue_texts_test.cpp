/*
 * Checks the functions that turn queue rows, errors, durations and peer names into the words on
 * screen. Phrases are expected from the same translation table the functions receive, so those
 * checks do not depend on one language, while separators, durations and error details are
 * literals. Ages and the current time are passed in, so no result depends on when the test runs.
 */
#include "core/i18n/locale_settings.h"
#include "core/utils/formatters.h"
#include "features/queue/queue_texts.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

using namespace tembrel;
using namespace std::chrono_literals;

namespace {

const Translations &texts()
{
    return LocaleSettings::instance().providerTable();
}

// Size, finish time and error keep their defaults, so a test sets just what it checks. The id says
// out even for inbound rows; the texts must follow the direction field.
TransferRow row(RowStatus status, RowDirection direction)
{
    TransferRow out;
    out.id = QStringLiteral("out::1");
    out.label = QStringLiteral("photos");
    out.status = status;
    out.direction = direction;
    return out;
}

// Only the first line counts, trimmed, and prefixes come off in a fixed order: "Bad state:
// Exception: disk full" loses both, but "Exception: Bad state: x" keeps the inner one. When
// nothing remains the result is nullopt, not an empty string, so callers can fall back to another
// text.
TEST(QueueTexts, FriendlyError)
{
    struct Case
    {
        std::optional<QString> error;
        std::optional<QString> shown;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("Bad state: Exception: disk full\nat line 2"), QStringLiteral("disk full")},
        {QStringLiteral("Exception: Bad state: x"), QStringLiteral("Bad state: x")},
        {QStringLiteral("  StateError: timed out  "), QStringLiteral("timed out")},
        {QStringLiteral("Bad state: \nsecond"), std::nullopt},
        {QStringLiteral("Connection refused"), QStringLiteral("Connection refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(friendlyError(c.error), c.shown);
    }
}

// At most two units are shown and a zero second unit is dropped: 3600 is "1h", and 3661 is "1h
// 1min" without its last second. Hours are the largest unit, so 604800 / 3600 reads "168h".
TEST(QueueTexts, FormatEta)
{
    const std::pair<qint64, const char *> cases[] = {{0, "0s"},         {59, "59s"},         {60, "1min"},
                                                     {61, "1min 1s"},   {3599, "59min 59s"}, {3600, "1h"},
                                                     {3660, "1h 1min"}, {3661, "1h 1min"},   {604800, "168h"}};
    for (const auto &[seconds, shown] : cases)
        EXPECT_EQ(formatEta(std::chrono::seconds(seconds)), QString::fromLatin1(shown)) << seconds;
}

// Ages are cut down, not rounded: 59.9 s stays 59 and 90 s is one minute.
TEST(QueueTexts, AgeInUnitsOnly)
{
    const Translations &t = texts();
    const auto ago = [&t](std::chrono::milliseconds age) {
        // With unitsOnly no date is ever written, so a null QDateTime is enough here.
        return relativeTime(age, t, QDateTime(), RelativeTimeForm::unitsOnly);
    };
    EXPECT_EQ(ago(59900ms), t.common.time_seconds_ago(59));
    EXPECT_EQ(ago(-5s), t.common.time_seconds_ago(0)) << "a time to come is 0 s ago";
    EXPECT_EQ(ago(90s), t.common.time_minutes_ago(1));
    EXPECT_EQ(ago(23h + 59min), t.common.time_hours_ago(23));
    EXPECT_EQ(ago(24h), t.common.time_days_ago(1));
    EXPECT_EQ(ago(400 * 24h), t.common.time_days_ago(400)) << "never a date";
}

// Exactly twelve lowercase hex digits are wrapped in the fallback text. Uppercase letters or a
// thirteenth digit make the string an ordinary name, shown as it is.
TEST(QueueTexts, PeerName)
{
    const Translations &t = texts();
    EXPECT_EQ(peerDisplayName(QStringLiteral("0123456789ab"), t),
              t.queue.device_fallback(QStringLiteral("0123456789ab")));
    EXPECT_EQ(peerDisplayName(QStringLiteral("0123456789AB"), t), QStringLiteral("0123456789AB"));
    EXPECT_EQ(peerDisplayName(QStringLiteral("0123456789abc"), t), QStringLiteral("0123456789abc"));
}

TEST(QueueTexts, Subtitles)
{
    const Translations &t = texts();
    const Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    const QString peer = QStringLiteral("Sala");

    TransferRow waiting = row(RowStatus::sending, RowDirection::outbound);
    // While the other side has not accepted, this flag decides the subtitle, although the status
    // is already sending.
    waiting.awaitingAccept = true;
    EXPECT_EQ(rowSubtitle(waiting, peer, now, t), t.queue.waiting_accept(peer));
    EXPECT_EQ(rowTitle(waiting, peer, t), t.transfer.sending_to + QStringLiteral(" Sala"));

    TransferRow running = row(RowStatus::receiving, RowDirection::inbound);
    running.fileCount = 3;
    EXPECT_EQ(rowSubtitle(running, peer, now, t), QStringLiteral("photos  \u00B7  ") + t.queue.files_count(3));
    // A count is added only above one file; a single file leaves the label alone.
    running.fileCount = 1;
    EXPECT_EQ(rowSubtitle(running, peer, now, t), QStringLiteral("photos"));

    struct Failed
    {
        std::optional<QString> error;
        RowDirection direction;
        QString shown;
    };
    // After trimming and prefix removal, the lone word "cancelled" in either case means this side
    // stopped it, whatever the direction. "Cancelled by sender" names the peer. Other errors show
    // their cleaned first line, and one with nothing left, or none at all, gives the summary for
    // the direction.
    const Failed failures[] = {
        {QStringLiteral("Bad state: cancelled"), RowDirection::outbound, t.queue.cancelled_by_you},
        {QStringLiteral(" cancelled "), RowDirection::outbound, t.queue.cancelled_by_you},
        {QStringLiteral("Cancelled"), RowDirection::inbound, t.queue.cancelled_by_you},
        {QStringLiteral("Cancelled by sender"), RowDirection::inbound, t.queue.cancelled_by_peer(peer)},
        {QStringLiteral("Bad state: Exception: disk full\nmore"), RowDirection::outbound, QStringLiteral("disk full")},
        {QStringLiteral("Exception: \nat main"), RowDirection::outbound, t.queue.summary_failed_sent(peer)},
        {std::nullopt, RowDirection::inbound, t.queue.summary_failed_received(peer)},
    };
    for (const Failed &f : failures) {
        TransferRow failed = row(RowStatus::failed, f.direction);
        failed.error = f.error;
        EXPECT_EQ(rowSubtitle(failed, peer, now, t), f.shown) << f.error.value_or(QString()).toStdString();
        // The title stays the label whatever the error says.
        EXPECT_EQ(rowTitle(failed, peer, t), QStringLiteral("photos"));
    }

    TransferRow history = row(RowStatus::completed, RowDirection::inbound);
    EXPECT_EQ(rowSubtitle(history, peer, now, t), t.queue.summary_received(peer))
        << "no size and no time: the summary alone";
    TransferRow sent = row(RowStatus::completed, RowDirection::outbound);
    sent.totalBytes = 2048;
    sent.totalLabel = QStringLiteral("2.0 KB");
    // 90 s ago is cut to one minute. Size and age follow the summary, each after its own
    // separator.
    sent.finishedAt = now - 90s;
    EXPECT_EQ(rowSubtitle(sent, peer, now, t),
              t.queue.summary_sent(peer) + QStringLiteral("  \u00B7  2.0 KB  \u00B7  ") + t.common.time_minutes_ago(1));
}

} // namespace
