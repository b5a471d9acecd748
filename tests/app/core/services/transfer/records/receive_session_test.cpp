/*
 * Checks a receive session and the ordered map that holds its files. The session derives its
 * completion and its announced size from the entries as they stand at the call, so the tests
 * change entries through find and ask again. Withdrawal is a one-way mark that coroutines can wait
 * for. The map tests pin what the session leans on: insertion order, replacement in place and
 * entries that do not move.
 */
#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/records/receive_session.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using tembrel::IncomingFile;
using tembrel::OrderedMap;
using tembrel::ReceiveSession;
using tembrel::SenderInfo;

namespace {

// "b" comes before "a", and neither is done yet.
OrderedMap<IncomingFile> twoFiles()
{
    OrderedMap<IncomingFile> files;
    for (const char *id : {"b", "a"}) {
        IncomingFile f;
        f.file.id = QString::fromLatin1(id);
        f.file.fileName = f.file.id + QStringLiteral(".bin");
        files.insert(f.file.id, f);
    }
    return files;
}

} // namespace

TEST(ReceiveSession, CompleteWhenEveryEntryIsDone)
{
    // With no files there is nothing to wait for, so the session is complete from the start.
    EXPECT_TRUE(ReceiveSession(QStringLiteral("s0"), SenderInfo{}, {}, QStringLiteral("/r")).isComplete());

    ReceiveSession session(QStringLiteral("s1"), SenderInfo{}, twoFiles(), QStringLiteral("/r"));
    EXPECT_FALSE(session.isComplete());
    // find returns a pointer into the session's own map, so this write is what isComplete sees
    // next.
    session.files.find(QStringLiteral("a"))->done = true;
    EXPECT_FALSE(session.isComplete());
    session.files.find(QStringLiteral("b"))->done = true;
    EXPECT_TRUE(session.isComplete());
}

TEST(ReceiveSession, AnnouncedBytesCountFilesOnlyAndSaturate)
{
    ReceiveSession session(QStringLiteral("s1"), SenderInfo{}, twoFiles(), QStringLiteral("/r"));
    session.files.find(QStringLiteral("a"))->file.size = 5;
    session.files.find(QStringLiteral("b"))->file.size = 7;
    IncomingFile folder;
    folder.file.fileType = tembrel::TransferFile::kDirectoryFileType;
    folder.file.size = 3;
    session.files.insert(QStringLiteral("d"), folder);
    // 5 + 7 = 12: the folder's 3 is left out.
    EXPECT_EQ(session.announcedBytes(), 12);
    // Adding the other file's 5 to this would overflow a signed 64-bit sum, so the total stops at
    // the maximum.
    session.files.find(QStringLiteral("b"))->file.size = std::numeric_limits<qint64>::max();
    EXPECT_EQ(session.announcedBytes(), std::numeric_limits<qint64>::max());
}

TEST(ReceiveSession, WithdrawnFiresOnceAndWakesWaiters)
{
    auto session =
        std::make_shared<ReceiveSession>(QStringLiteral("s1"), SenderInfo{}, twoFiles(), QStringLiteral("/r"));
    EXPECT_FALSE(session->isWithdrawn());
    auto woke = std::make_shared<bool>(false);
    // Both pointers are passed by value, so the coroutine frame owns them while it is suspended.
    auto waiter = [](std::shared_ptr<ReceiveSession> s, std::shared_ptr<bool> flag) -> QCoro::Task<bool> {
        co_await s->withdrawn();
        *flag = true;
        co_return true;
    };
    auto task = waiter(session, woke);
    // A QCoro task starts at the call, so the waiter is already suspended when the mark is set.
    session->markWithdrawn();
    EXPECT_FALSE(*woke); // waiters resume in a later turn
    // A second mark before the waiter has resumed must change nothing.
    session->markWithdrawn();
    EXPECT_TRUE(tembrel::test::runTask(std::move(task)));
    EXPECT_TRUE(*woke);
    EXPECT_TRUE(session->isWithdrawn());
}

TEST(OrderedMap, KeepsOrderAndReplacesInPlace)
{
    OrderedMap<int> map;
    map.insert(QStringLiteral("z"), 1);
    map.insert(QStringLiteral("a"), 2);
    // Takes the value of the first "z" but not a new place, so the size stays 2.
    map.insert(QStringLiteral("z"), 3);
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
    EXPECT_EQ(*map.find(QStringLiteral("z")), 3);
    EXPECT_EQ(map.find(QStringLiteral("q")), nullptr);
    EXPECT_EQ(map.size(), 2);
}

// A map far longer than any first allocation: every entry keeps its place, its look-up and its address while the
// map grows, and a copy equals the original.
TEST(OrderedMap, LongMapKeepsOrderLookUpsAndEntries)
{
    constexpr int kCount = 5000;
    OrderedMap<QString> map;
    std::vector<const QString *> addresses;
    // Keeps the address of each entry as inserted; the map must not move entries while it grows,
    // or these would dangle.
    for (int i = kCount - 1; i >= 0; --i)
        addresses.push_back(&map.insert(QString::number(i), QStringLiteral("v%1").arg(i)));
    // Replaces the very first entry, whose address must stay the same too.
    map.insert(QString::number(kCount - 1), QStringLiteral("again"));
    ASSERT_EQ(map.size(), kCount);
    int expected = kCount - 1;
    size_t place = 0;
    for (const auto &[key, value] : map) {
        EXPECT_EQ(key, QString::number(expected));
        EXPECT_EQ(&value, addresses[place]);
        EXPECT_EQ(map.find(key), &value);
        --expected;
        ++place;
    }
    EXPECT_EQ(*map.find(QString::number(kCount - 1)), QStringLiteral("again"));
    EXPECT_EQ(*map.find(QStringLiteral("0")), QStringLiteral("v0"));
    const OrderedMap<QString> copy = map;
    EXPECT_EQ(copy, map);
    EXPECT_EQ(copy.keys(), map.keys());
}
