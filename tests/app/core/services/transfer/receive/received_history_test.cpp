/*
 * Checks a history of received transfers that keeps the ten newest entries, lists them newest
 * first and stores them oldest first as JSON strings in the settings. The fixture gives each test
 * a settings file in its own temporary directory. Tests either fill that file with store() and
 * then load(), or archive entries first and let load() merge the stored ones behind them. Ids
 * carry the age: a higher number finished later.
 */
#include "core/services/transfer/receive/received_history.h"
#include "platform/settings/settings_store.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel::test {
namespace {

// The finish time is a fixed instant plus n microseconds, so entries made with rising numbers are
// also in order of time.
TransferHistoryEntry entry(int n)
{
    TransferHistoryEntry e;
    e.sessionId = QStringLiteral("s%1").arg(n);
    e.senderAlias = QStringLiteral("Sala");
    e.finishedAt = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + n);
    return e;
}

QStringList ids(const QList<TransferHistoryEntry> &entries)
{
    QStringList out;
    for (const TransferHistoryEntry &e : entries)
        out.append(e.sessionId);
    return out;
}

QStringList range(int from, int to) // newest first: to, to-1, ... from
{
    QStringList out;
    for (int n = to; n >= from; --n)
        out.append(QStringLiteral("s%1").arg(n));
    return out;
}

class ReceivedHistoryTest : public ::testing::Test
{
protected:
    // Writes s1 to the count given, oldest first, and then the extra strings unchanged, which puts
    // them where the newest entries would stand.
    void store(int count, const QStringList &extra = {})
    {
        QStringList texts;
        for (int n = 1; n <= count; ++n)
            texts.append(QString::fromUtf8(json::dumpBytes(entry(n).toJson())));
        texts += extra;
        runTask(settings.setStringList(ReceivedHistory::kSettingsKey, texts));
    }

    // Must stay above settings, whose initialiser reads this path. It also means the directory is
    // removed after the store is gone.
    QTemporaryDir home;
    SettingsStore settings{home.path() + QStringLiteral("/settings.json")};
};

TEST_F(ReceivedHistoryTest, EleventhEntryDropsTheOldestAndIsStoredOldestFirst)
{
    ReceivedHistory history(&settings);
    runTask(history.load());
    for (int n = 1; n <= 11; ++n)
        history.archive(entry(n));
    EXPECT_EQ(ids(history.entries()), range(2, 11));
    const QStringList stored = settings.getStringList(ReceivedHistory::kSettingsKey).value();
    ASSERT_EQ(stored.size(), 10);
    // The quotes belong to the search text: without them, looking for s1 would also match s11.
    EXPECT_TRUE(stored.front().contains(QStringLiteral("\"s2\"")));
    EXPECT_TRUE(stored.back().contains(QStringLiteral("\"s11\"")));
}

TEST_F(ReceivedHistoryTest, StoredListLoadsItsNewestTenOnce)
{
    store(15);
    ReceivedHistory history(&settings);
    runTask(history.load());
    EXPECT_EQ(ids(history.entries()), range(6, 15));
    history.clear();
    runTask(history.load());
    EXPECT_TRUE(history.entries().isEmpty());
}

TEST_F(ReceivedHistoryTest, EntriesArchivedBeforeTheLoadStayNewest)
{
    store(15);
    ReceivedHistory history(&settings);
    history.archive(entry(101));
    history.archive(entry(102));
    history.archive(entry(103));
    runTask(history.load());
    // Three archived entries take three of the ten places, leaving seven for the stored ones: s15
    // down to s9.
    QStringList expected{QStringLiteral("s103"), QStringLiteral("s102"), QStringLiteral("s101")};
    expected += range(9, 15);
    EXPECT_EQ(ids(history.entries()), expected);
    // The stored list is not overwritten by what was archived before it was read.
    const QStringList stored = settings.getStringList(ReceivedHistory::kSettingsKey).value();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_TRUE(stored.front().contains(QStringLiteral("\"s9\"")));
}

TEST_F(ReceivedHistoryTest, UnreadableStoredEntriesAreSkipped)
{
    // Text that is no JSON, an array in place of an object, and a byte total beyond the range of a
    // 64-bit integer. They stand after the good entries, so giving up at the first bad one from
    // the newest end would lose s1 to s3.
    store(3, {QStringLiteral("not json"), QStringLiteral("[1,2]"),
              QStringLiteral("{\"sessionId\":\"big\",\"totalBytes\":1e300}")});
    ReceivedHistory history(&settings);
    runTask(history.load());
    EXPECT_EQ(ids(history.entries()), range(1, 3));
}

TEST_F(ReceivedHistoryTest, ClearedHistoryLoadsNothingAfterARestart)
{
    store(4);
    {
        // The inner scope ends this history before the next is made, so the second can learn of
        // the clearing only through the settings.
        ReceivedHistory history(&settings);
        runTask(history.load());
        history.clear();
        EXPECT_TRUE(history.entries().isEmpty());
    }
    ReceivedHistory restarted(&settings);
    runTask(restarted.load());
    EXPECT_TRUE(restarted.entries().isEmpty());
}

} // namespace
} // namespace tembrel::test
