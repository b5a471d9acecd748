#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/records/receive_session.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <memory>

using tembrel::IncomingFile;
using tembrel::OrderedMap;
using tembrel::ReceiveSession;
using tembrel::SenderInfo;

namespace {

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
    EXPECT_TRUE(ReceiveSession(QStringLiteral("s0"), SenderInfo{}, {}, QStringLiteral("/r")).isComplete());

    ReceiveSession session(QStringLiteral("s1"), SenderInfo{}, twoFiles(), QStringLiteral("/r"));
    EXPECT_FALSE(session.isComplete());
    session.files.find(QStringLiteral("a"))->done = true;
    EXPECT_FALSE(session.isComplete());
    session.files.find(QStringLiteral("b"))->done = true;
    EXPECT_TRUE(session.isComplete());
    EXPECT_EQ(session.announcedFiles().keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST(ReceiveSession, WithdrawnFiresOnceAndWakesWaiters)
{
    auto session =
        std::make_shared<ReceiveSession>(QStringLiteral("s1"), SenderInfo{}, twoFiles(), QStringLiteral("/r"));
    EXPECT_FALSE(session->isWithdrawn());
    bool woke = false;
    auto waiter = [](std::shared_ptr<ReceiveSession> s, bool &flag) -> QCoro::Task<bool> {
        co_await s->withdrawn();
        flag = true;
        co_return true;
    };
    auto task = waiter(session, woke);
    session->markWithdrawn();
    EXPECT_FALSE(woke); // waiters resume in a later turn
    session->markWithdrawn();
    EXPECT_TRUE(tembrel::test::runTask(std::move(task)));
    EXPECT_TRUE(woke);
    EXPECT_TRUE(session->isWithdrawn());
}

TEST(OrderedMap, KeepsOrderAndReplacesInPlace)
{
    OrderedMap<int> map;
    map.insert(QStringLiteral("z"), 1);
    map.insert(QStringLiteral("a"), 2);
    map.insert(QStringLiteral("z"), 3);
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
    EXPECT_EQ(*map.find(QStringLiteral("z")), 3);
    EXPECT_EQ(map.find(QStringLiteral("q")), nullptr);
    EXPECT_EQ(map.size(), 2);
}
