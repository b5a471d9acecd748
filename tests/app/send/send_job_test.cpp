/*
 * Drives SendJobs against a fake backend and a recorder of prompts and notices, so that sends to
 * several peers, PIN handling, failure notices and archive packing can be checked without a
 * network. A typical test sets preferences, PINs or failures on the fake, starts an order built by
 * the fixture and spins the event loop until running() is back to zero. The fake keeps a record
 * per call and the recorder numbers prompts from 0 in the order they appear; the tests read both
 * afterwards. The fake has to be set up before the job starts, and with autoRelease off the test
 * must complete a call's release itself.
 */
#include "core/i18n/locale_settings.h"
#include "features/send/send_job.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"
#include "tests/app/send/fake_send_backend.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace tembrel;
using namespace std::chrono_literals;
using tembrel::test::FakeSendBackend;
using tembrel::test::NoticeRecorder;

namespace {

DiscoveredDevice peer(const QString &alias, const QString &ip)
{
    DiscoveredDevice device;
    device.alias = alias;
    device.fingerprint = QStringLiteral("fp-") + ip;
    device.ip = ip;
    device.port = 1;
    device.protocol = QStringLiteral("http");
    return device;
}

// Runs the loop until `done` holds, at most a few seconds.
template <typename F> bool waitUntil(F done)
{
    // The limit is 500 rounds of 10 ms, about five seconds. The condition is tested before each
    // round, so one that already holds costs no wait.
    for (int i = 0; i < 500 && !done(); ++i)
        tembrel::test::spin(10ms);
    // Asked once more, so that a condition that came true in the last round still counts. The
    // condition may run many times and must not change anything.
    return done();
}

// Members are built in the order they are declared, and some need earlier ones: the recorder, the
// PIN broker and the jobs all take the board, and the jobs also take the backend and the temp
// path. Keep that order when adding a member. On the way out the jobs go first, while the folder
// they work in still exists.
class SendJob : public ::testing::Test
{
protected:
    // Takes `files` as it is at this moment, so a test that wants other files must set them before
    // calling. The callbacks count in the fixture, and the screen is the fixture's own object
    // unless the test puts another in its place.
    SendOrder order(QList<DiscoveredDevice> targets)
    {
        SendOrder order;
        order.files = files;
        order.targets = std::move(targets);
        order.pins = pins;
        order.screen = &screen;
        order.onStarted = [this] { ++started; };
        order.onSucceeded = [this] { ++succeeded; };
        order.onFinished = [this] { ++finished; };
        return order;
    }
    // True means only that the job ended, not that it succeeded: a send in which peers fail also
    // returns true, and the counters and pills tell the two apart. False means the wait timed out.
    bool sendAndWait(QList<DiscoveredDevice> targets)
    {
        jobs.start(order(std::move(targets)));
        return waitUntil([this] { return jobs.running() == 0; });
    }
    // Creates a real file whose content is its own name, for tests in which packing has to read
    // something. The file is closed on return, so its bytes are on disk before a job opens it.
    QString source(const QString &name)
    {
        const QString path = QDir(picked.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        return path;
    }

    // Only the jobs work in this folder. The sources live in `picked`, so finding this one empty
    // after a send proves that the job left nothing behind.
    QTemporaryDir temp;
    QTemporaryDir picked;
    std::shared_ptr<FakeSendBackend> backend = std::make_shared<FakeSendBackend>();
    std::shared_ptr<NoticeBoard> board = std::make_shared<NoticeBoard>();
    std::unique_ptr<NoticeRecorder> feedback = std::make_unique<NoticeRecorder>(board);
    std::shared_ptr<PinBroker> pins = std::make_shared<PinBroker>(board);
    SendJobs jobs{backend, board, temp.path()};
    QObject screen;
    // The fixture never creates this file. Tests that turn compression on replace the list.
    QList<SendFile> files = {{QStringLiteral("/p/a.txt"), std::nullopt, false}};
    // Counters rather than flags, so that a callback that ran twice shows up as 2.
    int started = 0;
    int succeeded = 0;
    int finished = 0;
};

// The fake looks up PINs and failures by address, so the three addresses must stay different.
const DiscoveredDevice ana = peer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"));
const DiscoveredDevice bo = peer(QStringLiteral("Bo"), QStringLiteral("10.0.0.3"));
const DiscoveredDevice cy = peer(QStringLiteral("Cy"), QStringLiteral("10.0.0.4"));

} // namespace

TEST_F(SendJob, ThreeTargetsNeverHaveMoreThanTwoOpenCalls)
{
    // A call now stays open until the test completes its release, so no place becomes free by
    // itself.
    backend->autoRelease = false;
    // This limit is handed to each call as it is and does not decide how many peers are served at
    // once, which stays at two.
    backend->prefs.concurrentLimit = 6;
    jobs.start(order({ana, bo, cy}));
    ASSERT_TRUE(waitUntil([&] { return backend->calls.size() == 2; }));
    // Gives a third call time to show up. Without the pause, a count of two could merely have been
    // read too early.
    tembrel::test::spin(30ms);
    EXPECT_EQ(backend->calls.size(), 2);
    EXPECT_EQ(backend->calls[0]->target.ip, ana.ip);
    EXPECT_EQ(backend->calls[1]->target.ip, bo.ip);
    // Bo, the second call, ends first: whichever place becomes free goes to the waiting peer, and
    // Ana's call need not be over.
    backend->calls[1]->release->complete();
    ASSERT_TRUE(waitUntil([&] { return backend->calls.size() == 3; }));
    EXPECT_EQ(backend->calls[2]->target.ip, cy.ip);
    backend->calls[0]->release->complete();
    backend->calls[2]->release->complete();
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    // The peak over the whole send, which includes the moment when Cy took Bo's place.
    EXPECT_EQ(backend->maxOpen, 2);
    // Sent as resolved now, uncompressed with the preferred limit, and with no PIN before one was asked for.
    for (const auto &call : backend->calls) {
        EXPECT_EQ(call->target.port, 54317);
        EXPECT_FALSE(call->compressed);
        EXPECT_EQ(call->limit, 6);
        EXPECT_FALSE(call->firstPin);
        EXPECT_EQ(call->files, files);
    }
    // The callbacks belong to the order, not to the peer: three targets still give one of each.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(feedback->pills.isEmpty());
}

TEST_F(SendJob, TwoPeersAskingAtOnceShareOnePrompt)
{
    backend->pins.insert(ana.ip, QStringLiteral("1234"));
    backend->pins.insert(bo.ip, QStringLiteral("1234"));
    jobs.start(order({ana, bo}));
    ASSERT_TRUE(waitUntil([&] { return !feedback->questions.isEmpty(); }));
    // Time for a second prompt to appear, if Bo's demand were to raise one of its own.
    tembrel::test::spin(30ms);
    ASSERT_EQ(feedback->questions.size(), 1);
    EXPECT_EQ(feedback->questions[0].title(), t().send.pin_title(QStringLiteral("Ana")));
    EXPECT_FALSE(feedback->questions[0].refused());
    feedback->answer(0, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_EQ(feedback->questions.size(), 1);
    // The single answer reached both calls, and each sent it exactly once.
    EXPECT_EQ(backend->calls[0]->pinsSent, QStringList{QStringLiteral("1234")});
    EXPECT_EQ(backend->calls[1]->pinsSent, QStringList{QStringLiteral("1234")});
    EXPECT_EQ(succeeded, 1);
}

// The wrong "1111" brings a second prompt marked as refused, and "4321" then lets the same send
// succeed. Only the PIN that worked ends up in the broker.
TEST_F(SendJob, ARefusedPinAsksAgainAndTheRightOneIsKeptForLaterSends)
{
    backend->pins.insert(ana.ip, QStringLiteral("4321"));
    jobs.start(order({ana}));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 1; }));
    feedback->answer(0, QStringLiteral("1111"));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 2; }));
    EXPECT_TRUE(feedback->questions[1].refused());
    feedback->answer(1, QStringLiteral("4321"));
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(pins->cachedPin(), QStringLiteral("4321"));
    // Zero for a PIN that came from a prompt; the later send, answered from the broker, gives 1.
    EXPECT_EQ(backend->calls.back()->pinsKept, 0);

    // The next send from the same screen: the peer's first demand is answered at once, and no prompt is spent.
    ASSERT_TRUE(sendAndWait({ana}));
    EXPECT_EQ(feedback->questions.size(), 2);
    // Even with a PIN in the broker, the call opens without one. It is handed over only when the
    // peer demands it.
    EXPECT_FALSE(backend->calls.back()->firstPin);
    EXPECT_EQ(backend->calls.back()->pinsSent, QStringList{QStringLiteral("4321")});
    EXPECT_EQ(backend->calls.back()->pinsKept, 1);
}

TEST_F(SendJob, APeerThatNeverAsksNeverGetsThePin)
{
    backend->pins.insert(ana.ip, QStringLiteral("9999"));
    jobs.start(order({ana, bo}));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 1; }));
    feedback->answer(0, QStringLiteral("9999"));
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    // The broker holds Ana's PIN by now, so this second send to Bo is the one that could pass it
    // on unasked.
    ASSERT_TRUE(sendAndWait({bo}));
    for (const auto &call : backend->calls) {
        if (call->target.ip == bo.ip) {
            EXPECT_FALSE(call->firstPin);
            EXPECT_TRUE(call->pinsSent.isEmpty());
        }
    }
}

TEST_F(SendJob, ACancelledOrEmptyPromptIsNotKept)
{
    backend->pins.insert(ana.ip, QStringLiteral("1"));
    jobs.start(order({ana}));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 1; }));
    // An answer without text ends the send: nothing is cached, success is not reported and one
    // error pill appears.
    feedback->answer(0, QString());
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_FALSE(pins->cachedPin());
    EXPECT_EQ(succeeded, 0);
    ASSERT_EQ(feedback->pills.size(), 1);
    EXPECT_TRUE(feedback->pills[0].error);
}

TEST_F(SendJob, CancellingTheRepromptForgetsTheRefusedPin)
{
    backend->pins.insert(ana.ip, QStringLiteral("4321"));
    backend->pins.insert(bo.ip, QStringLiteral("4321"));
    jobs.start(order({ana}));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 1; }));
    feedback->answer(0, QStringLiteral("1111"));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 2; }));
    EXPECT_TRUE(feedback->questions[1].refused());
    // nullopt stands for a prompt closed without an answer. The "1111" given before must not
    // survive it.
    feedback->answer(1, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_FALSE(pins->cachedPin()) << "the refused PIN is forgotten";

    // The next peer that asks is asked, not handed the refused PIN.
    jobs.start(order({bo}));
    // Prompts are numbered across sends, so the first one of this send is the third in all.
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 3; }));
    EXPECT_FALSE(feedback->questions[2].refused());
    feedback->answer(2, QStringLiteral("4321"));
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_EQ(backend->calls.back()->pinsSent, QStringList{QStringLiteral("4321")});
}

TEST_F(SendJob, OneNoticeForAllFailedPeers)
{
    // Only the part before the blank line goes into the notice's message, while the detail keeps
    // the whole text.
    backend->failures.insert(bo.ip,
                             QStringLiteral("No se pudo conectar con Bo (10.0.0.3:1).\n\nEl receptor no responde"));
    backend->failures.insert(cy.ip, QStringLiteral("cancelled"));
    ASSERT_TRUE(sendAndWait({ana, bo, cy}));
    EXPECT_EQ(backend->calls.size(), 3);
    // Ana's transfer went through, yet one failing peer is enough for the order not to count as a
    // success. It still finishes once.
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(feedback->pills.size(), 1);
    const NoticeRecorder::Pill &notice = feedback->pills[0];
    EXPECT_TRUE(notice.error);
    EXPECT_FALSE(notice.success);
    // The message speaks of the first failure only. Cy's appears in the detail alone, on a line of
    // its own.
    EXPECT_EQ(notice.message, QStringLiteral("Bo: No se pudo conectar con Bo (10.0.0.3:1)."));
    EXPECT_EQ(notice.detail, QStringLiteral("Bad state: Bo: Bad state: No se pudo conectar con Bo (10.0.0.3:1).\n\nEl "
                                            "receptor no responde\nCy: Bad state: cancelled"));
}

TEST_F(SendJob, FailureNoticeEdgeCases)
{
    // No name and no text after the prefix leave a lone colon, without a trailing blank.
    const Notice empty = SendJobs::failureNotice({{QString(), QStringLiteral("Bad state: ")}});
    EXPECT_EQ(empty.message, QStringLiteral(":"));
    // The name holds a colon and a blank itself, so cutting the text at the first ": " would lose
    // part of it. Only the "Bad state: " before the reason is dropped from the message.
    const Notice colonInName = SendJobs::failureNotice(
        {{QStringLiteral("A: B"), QStringLiteral("Bad state: TransferService not started yet")}});
    EXPECT_EQ(colonInName.message, QStringLiteral("A: B: TransferService not started yet"));
    EXPECT_EQ(colonInName.detail, QStringLiteral("Bad state: A: B: Bad state: TransferService not started yet"));
}

TEST_F(SendJob, CompressionMakesOneArchiveForAllPeersAndItsFolderGoes)
{
    backend->prefs.compressOnSend = true;
    backend->prefs.concurrentLimit = 8;
    files = {{source(QStringLiteral("a.txt")), std::nullopt, false},
             {source(QStringLiteral("b.txt")), std::nullopt, false},
             {source(QStringLiteral("c.txt")), std::nullopt, false}};
    ASSERT_TRUE(sendAndWait({ana, bo}));
    ASSERT_EQ(backend->calls.size(), 2);
    // Equal lists, path included: the files were packed once and both peers got the same archive.
    EXPECT_EQ(backend->calls[0]->files, backend->calls[1]->files);
    ASSERT_EQ(backend->calls[0]->files.size(), 1);
    const QString archive = backend->calls[0]->files[0].path;
    EXPECT_TRUE(archive.endsWith(QStringLiteral("/Tembrel.zip")));
    for (const auto &call : backend->calls) {
        EXPECT_TRUE(call->compressed);
        // The preference of 8 gives way to 1, as a single archive is all there is to send.
        EXPECT_EQ(call->limit, 1);
    }
    // Looked at as soon as no job is running, so the folder has to be removed before the job stops
    // counting as running.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive).path()));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(SendJob, NothingToPackIsSentUncompressed)
{
    backend->prefs.compressOnSend = true;
    // The path is never written, so there is nothing to put in an archive. The send then goes on
    // with the original list instead of failing.
    files = {{picked.filePath(QStringLiteral("gone.txt")), std::nullopt, false}};
    ASSERT_TRUE(sendAndWait({ana}));
    ASSERT_EQ(backend->calls.size(), 1);
    EXPECT_FALSE(backend->calls[0]->compressed);
    EXPECT_EQ(backend->calls[0]->files, files);
}

TEST_F(SendJob, TheScreenGoneMidSendStillGetsTheNoticeAndTheArchiveRemoved)
{
    backend->autoRelease = false;
    backend->prefs.compressOnSend = true;
    backend->failures.insert(ana.ip, QStringLiteral("sin espacio"));
    files = {{source(QStringLiteral("a.txt")), std::nullopt, false}};
    auto screenOfThisSend = std::make_unique<QObject>();
    SendOrder sending = order({ana});
    // A screen of its own, because the fixture's lives until the test ends and could not go away
    // mid-send.
    sending.screen = screenOfThisSend.get();
    jobs.start(std::move(sending));
    ASSERT_TRUE(waitUntil([&] { return backend->calls.size() == 1; }));
    screenOfThisSend.reset();
    // The fixture gives up its hold on the broker as well, so the running send cannot count on the
    // test to keep it.
    pins.reset();
    backend->calls[0]->release->complete();
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    // The callbacks are tied to the screen and stay silent once it is gone, while the board, which
    // is independent of it, still gets the pill.
    EXPECT_EQ(finished, 0);
    ASSERT_EQ(feedback->pills.size(), 1);
    EXPECT_EQ(feedback->pills[0].message, QStringLiteral("Ana: sin espacio"));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

// The PIN prompt is the send's, drawn at the root: a screen that went before the peer asked still gets it asked, and
// the answer reaches the peer.
TEST_F(SendJob, ThePinPromptOutlivesTheScreen)
{
    backend->pins.insert(ana.ip, QStringLiteral("2468"));
    auto screenOfThisSend = std::make_unique<QObject>();
    SendOrder sending = order({ana});
    sending.screen = screenOfThisSend.get();
    // Gone before the job even starts, unlike the test above, where it goes while a call is open.
    screenOfThisSend.reset();
    jobs.start(std::move(sending));
    ASSERT_TRUE(waitUntil([&] { return feedback->questions.size() == 1; }));
    EXPECT_EQ(feedback->questions[0].title(), t().send.pin_title(QStringLiteral("Ana")));
    EXPECT_TRUE(feedback->questions[0].options.value(QStringLiteral("obscureText")).toBool());
    feedback->answer(0, QStringLiteral("2468"));
    ASSERT_TRUE(waitUntil([&] { return jobs.running() == 0; }));
    EXPECT_EQ(backend->calls[0]->pinsSent, QStringList{QStringLiteral("2468")});
    EXPECT_TRUE(feedback->pills.isEmpty()) << "no failure, and no screen left for the success notice";
}
