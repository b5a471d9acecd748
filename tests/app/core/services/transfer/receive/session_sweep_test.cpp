/*
 * Checks when the receive server ends idle sessions, what it records about ended ones and which
 * staging leftovers it deletes. Three tests use the fixture's manual clock: they open sessions
 * over HTTP, end or sweep them by hand, then compare the open ids, the history or the disk. The
 * last test runs on the real clock with short timings and leaves the sweep to the server. Sweeping
 * finishes on the event loop, so results are read after a wait or a short spin.
 */
#include "server_fixture.h"

#include "core/services/transfer/records/prepare_upload.h"
#include "platform/async/completer.h"

#include <QDir>
#include <QFile>

#include <utime.h>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

class SessionSweepTest : public ServerFixture
{
protected:
    QString openSession(const QByteArray &name = "a.txt")
    {
        const auto answer = call("POST", "/api/tembrel/v1/prepare-upload", prepareBody(fileEntry("f", name, 5)));
        EXPECT_EQ(answer->status, 200);
        return PrepareUploadResponse::fromJson(*json::parse(std::string_view(answer->body))).sessionId;
    }

    QStringList openIds() const
    {
        QStringList out;
        for (const auto &session : server->activeSessions())
            out.append(session->sessionId);
        return out;
    }
};

TEST_F(SessionSweepTest, IdleBoundaryPausedAndFinalizingSessions)
{
    startServer();
    const auto failed = collect(server->failed());
    const QString idle = openSession("idle.txt");
    const QString paused = openSession("paused.txt");
    const QString finalizing = openSession("final.txt");
    server->pause(paused);
    EXPECT_TRUE(server->controlState(paused).paused);
    Completer<> finishStep;
    bool stepDone = false;
    // The closure needs a name: a coroutine lambda reads its captures from the closure object,
    // which must outlive the suspended step.
    const auto finalize = [&]() -> QCoro::Task<> {
        QCoro::Task<> running = TransferHttpServerTestAccess::whileFinalizing(
            *server, finalizing, [&]() -> QCoro::Task<> { co_await finishStep.future(); });
        co_await std::move(running);
        stepDone = true;
    };
    // A QCoro task starts running at the call, so the step is under way before the clock moves.
    QCoro::Task<> step = finalize();

    // The idle limit is exclusive: at exactly 300 s all three sessions stay, and one microsecond
    // more ends the idle one. The paused and the finalizing session are just as old and are
    // spared.
    now = now + 300s;
    server->sweepStaleSessions();
    spin(20ms);
    EXPECT_EQ(openIds(), (QStringList{idle, paused, finalizing}));

    now = now + 1us;
    server->sweepStaleSessions();
    ASSERT_TRUE(waitUntil([&] { return !failed->empty(); }, 5000));
    EXPECT_EQ(openIds(), (QStringList{paused, finalizing}));
    EXPECT_EQ(failed->front().sessionId, idle);
    ASSERT_EQ(server->history().size(), 1);
    EXPECT_EQ(server->history().front().outcome, TransferOutcome::timedOut);
    EXPECT_EQ(server->history().front().error, QStringLiteral("Session timed out (no activity for 5m)"));

    // The end of a finalizing step counts as activity.
    finishStep.complete();
    // The clock still stands at 300 s plus 1 us when the step ends, so the session's idle time
    // restarts there. Another 300 s reaches the limit again without passing it; the extra second
    // does.
    ASSERT_TRUE(waitUntil([&] { return stepDone; }, 5000));
    now = now + 300s;
    server->sweepStaleSessions();
    spin(20ms);
    EXPECT_TRUE(openIds().contains(finalizing));
    now = now + 1s;
    server->sweepStaleSessions();
    spin(20ms);
    EXPECT_EQ(openIds(), QStringList{paused});

    // Resuming does not count as activity. The clock has not moved since the last sweep, yet the
    // session goes at once because its idle time still runs from long before.
    server->resume(paused);
    EXPECT_FALSE(server->controlState(paused).paused);
    server->sweepStaleSessions();
    spin(20ms);
    EXPECT_TRUE(openIds().isEmpty());
}

TEST_F(SessionSweepTest, EndingSessionsArchivesOutcomesAndRemembersReceiverCancels)
{
    startServer();
    const QString bySender = openSession("one.txt");
    const QString byReceiver = openSession("two.txt");
    EXPECT_EQ(call("POST", "/api/tembrel/v1/cancel?sessionId=" + bySender.toUtf8())->body, "{\"cancelled\":true}");
    runTask(server->cancel(byReceiver));
    runTask(server->cancel(QStringLiteral("never-open")));
    const QString stopped = openSession("three.txt");
    runTask(server->stop());

    // The newest entry comes first. Cancelling the id that was never open adds no entry, so three
    // sessions give three.
    const auto history = server->history();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].sessionId, stopped);
    EXPECT_EQ(history[0].outcome, TransferOutcome::failed);
    EXPECT_EQ(history[0].error, QStringLiteral("Server stopped"));
    EXPECT_EQ(history[1].outcome, TransferOutcome::cancelled);
    EXPECT_EQ(history[1].error, QStringLiteral("cancelled"));
    EXPECT_EQ(history[2].outcome, TransferOutcome::cancelled);
    EXPECT_EQ(history[2].error, QStringLiteral("Cancelled by sender"));
    EXPECT_EQ(history[2].fileNames, QStringList{QStringLiteral("one.txt")});
    EXPECT_EQ(history[2].totalBytes, 5);
}

TEST_F(SessionSweepTest, StagingLeftoversOfADayGoUnlessTheirSessionIsOpen)
{
    startServer();
    const QString open = openSession();
    const QString parts = receiveDir + QStringLiteral("/.tembrel-web-parts");
    QDir().mkpath(parts);
    const auto make = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Sets the modification time to 1,000,000 s after the epoch, under 12 days into 1970 and so
    // far older than a day.
    const auto age = [](const QString &path) {
        const utimbuf old{1'000'000, 1'000'000};
        EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &old), 0);
    };
    make(parts + QStringLiteral("/old.part"));
    make(parts + QStringLiteral("/fresh.part"));
    // As old as old.part but without the .part suffix, so the sweep must leave it.
    make(parts + QStringLiteral("/other.bin"));
    age(parts + QStringLiteral("/old.part"));
    age(parts + QStringLiteral("/other.bin"));
    QDir().mkpath(receiveDir + QStringLiteral("/.tembrel-extract-gone/inner"));
    QDir().mkpath(receiveDir + QStringLiteral("/.tembrel-extract-") + open);
    // Ageing comes after the inner folder is made, since creating an entry renews its parent's
    // modification time.
    age(receiveDir + QStringLiteral("/.tembrel-extract-gone"));
    age(receiveDir + QStringLiteral("/.tembrel-extract-") + open);
    // A link planted under our prefix is removed itself; what it points to stays.
    QDir().mkpath(home.path() + QStringLiteral("/target"));
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/target"), parts + QStringLiteral("/link.part")));

    server->sweepStaleSessions();
    // Both deletions are awaited first; otherwise the checks on what stays could pass before the
    // sweep had done anything.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(parts + QStringLiteral("/old.part")); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !QDir(receiveDir + QStringLiteral("/.tembrel-extract-gone")).exists(); }, 5000));
    EXPECT_TRUE(QFile::exists(parts + QStringLiteral("/fresh.part")));
    EXPECT_TRUE(QFile::exists(parts + QStringLiteral("/other.bin")));
    EXPECT_TRUE(QDir(receiveDir + QStringLiteral("/.tembrel-extract-") + open).exists());
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/target")).exists());
}

TEST_F(SessionSweepTest, RealTimeSweepEndsAnIdleSession)
{
    ReceiveServerTimings timings;
    timings.sweepPeriod = 100ms;
    timings.idleTimeout = 200ms;
    // Without the manual clock, the session's age is real time: it passes 200 ms, and a sweep due
    // each 100 ms finds it soon after.
    startServer(timings, false);
    const auto failed = collect(server->failed());
    const QString id = openSession();
    ASSERT_TRUE(waitUntil([&] { return !failed->empty(); }, 5000));
    EXPECT_EQ(failed->front().sessionId, id);
    EXPECT_TRUE(server->activeSessions().isEmpty());
}

} // namespace
} // namespace tembrel::test
