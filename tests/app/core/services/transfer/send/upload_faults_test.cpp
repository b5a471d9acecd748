// Uploads against the fault-injecting receiver: resume after drops, the retry schedule and its limit, the status
// mapping, the stall watchdog, pause, resume and cancel.
#include "send_fixture.h"

#include "core/services/transfer/send/send_client_timings.h"
#include "tests/platform/stdout_capture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

namespace tembrel::test {
namespace {

// A body the peer can cut part-way: larger than a body that goes out whole with its request head.
constexpr qint64 kStreamedBytes = kInMemoryBodyBytes + 5000;

// Each test scripts its faults before the requests they apply to. Faults for a route are used up
// one per request, in the order they were scripted, and requests after that get the peer's
// ordinary answer. The peer's request counts and records keep growing while a test runs, so a
// second send has to be checked against the count left by the first.
class UploadFaultsTest : public SendClientFixture
{
protected:
    // Arrival times of the upload requests, relative to the first.
    QList<qint64> uploadGaps() const
    {
        QList<qint64> gaps;
        const auto uploads = peer.seen(QStringLiteral("upload"));
        // Starts at the second upload, so n uploads give n - 1 gaps, and none or one gives an
        // empty list.
        for (qsizetype i = 1; i < uploads.size(); ++i) {
            // The gap is taken from the upload just before: arrivals at 0, 12 and 35 ms give 12
            // and 23.
            gaps << uploads[i].atMs - uploads[i - 1].atMs;
        }
        return gaps;
    }

    // Waits until the peer reads nothing more of a paused upload (what was in flight has arrived); gives the bytes
    // read by then.
    qint64 waitForHeldBytes()
    {
        // No byte count is negative, so the first reading can't pass for an unchanged one and at
        // least two readings are taken.
        qint64 heldAt = -1;
        EXPECT_TRUE(waitUntil([&] {
            const qint64 now = peer.uploadBytesRead();
            spin(200ms);
            // The exchange stores the new reading and hands back the previous one. The wait
            // therefore ends only when two readings taken 200 ms apart are equal.
            return std::exchange(heldAt, now) == now;
        }));
        return peer.uploadBytesRead();
    }

    // Waits for at least the expected number rather than exactly that number; callers that need
    // the exact count compare it themselves afterwards.
    void waitForCancels(int expected)
    {
        EXPECT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("cancel")) >= expected; }));
        // Leaves time for a surplus notification to arrive, so that an exact count taken after
        // this call can catch it.
        spin(50ms);
    }
};

// Cuts the first upload after 1000 body bytes, once by closing and once by resetting the
// connection. Both must lead to one status query and a second upload that starts at byte 1000,
// while the listener sees a single unbroken send.
TEST_F(UploadFaultsTest, DroppedConnectionResumesFromThePeersOffset)
{
    for (const Action drop : {Action::CloseAfter, Action::ResetAfter}) {
        const QString path = makeFile(QStringLiteral("streamed.bin"), kStreamedBytes);
        events.order.clear();
        // The second round runs on the same peer, whose records still hold the first round's
        // uploads; they are skipped by this count.
        const int before = peer.count(QStringLiteral("upload"));
        peer.script(QStringLiteral("upload"), Fault{drop, 0, {}, 0ms, 1000});
        ASSERT_TRUE(send({fileEntry(path)}).ok);
        const auto uploads = peer.seen(QStringLiteral("upload")).mid(before);
        ASSERT_EQ(uploads.size(), 2);
        EXPECT_EQ(uploads[0].query.queryItemValue(QStringLiteral("offset")), QStringLiteral("0"));
        EXPECT_EQ(uploads[1].query.queryItemValue(QStringLiteral("offset")), QStringLiteral("1000"));
        // The peer was asked before the resumed attempt.
        const auto statuses = peer.seen(QStringLiteral("upload-status"));
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_GT(statuses.back().atMs, uploads[0].atMs);
        EXPECT_LT(statuses.back().atMs, uploads[1].atMs);
        EXPECT_EQ(peer.stored(peer.announced().front().first), contentOf(path));
        // Gives late events a chance to arrive, so that one following "completed" would fail the
        // order checks below.
        spin(20ms);
        ASSERT_GE(events.order.size(), 3);
        EXPECT_EQ(events.order.front(), QStringLiteral("started"));
        EXPECT_EQ(events.order.back(), QStringLiteral("completed"));
        EXPECT_EQ(events.order.count(QStringLiteral("completed")), 1);
        EXPECT_EQ(events.order.count(QStringLiteral("started")), 1);
        // With one "started" in front and one "completed" at the end, everything between must be
        // progress: a retry shows up as no other kind of event.
        EXPECT_EQ(events.order.count(QStringLiteral("progress")), events.order.size() - 2);
        EXPECT_EQ(events.progress.back().sentBytes, kStreamedBytes);
    }
}

// Nine failed uploads are the first attempt plus eight retries. Each retry asks for the peer's
// offset first, which makes eight status queries, and the ninth failure ends the send instead of
// starting another wait.
TEST_F(UploadFaultsTest, RetriesBackOffAndGiveUpAfterEight)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 5000);
    peer.scriptTimes(QStringLiteral("upload"), 9, Fault{Action::Answer, 500, R"({"error":"disk hiccup"})"});
    const SendOutcome outcome = send({fileEntry(path)});
    EXPECT_EQ(outcome.error, QStringLiteral("Bad state: El envío a Peer falló tras varios reintentos."));
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 9);
    EXPECT_EQ(peer.count(QStringLiteral("upload-status")), 8);
    // The wait doubles from 10 ms and stays at 160 ms from the fifth retry on. Nine uploads have
    // eight gaps between them, one for each entry.
    const QList<qint64> expected{10, 20, 40, 80, 160, 160, 160, 160};
    const QList<qint64> gaps = uploadGaps();
    ASSERT_EQ(gaps.size(), expected.size());
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        // Only a lower bound is checked, since a busy machine can stretch a gap. The 5 % allowance
        // is for early timers, and integer division rounds it down: 10 ms becomes 9, 160 ms
        // becomes 152.
        EXPECT_GE(gaps[i], expected[i] * 95 / 100) << i;
    }
    waitForCancels(1);
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 1);
    ASSERT_EQ(events.failed.size(), 1);
    EXPECT_EQ(events.failed.front().message, outcome.error);
}

// A status query that times out uses up a retry just as a failed upload does. One refused upload
// followed by eight silent queries reaches the limit without a second upload, and the text then
// speaks of a lost connection because the last failures were time-outs.
TEST_F(UploadFaultsTest, TimeOutsRunOutAsALostConnection)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 5000);
    peer.script(QStringLiteral("upload"), Fault{Action::Answer, 500, {}});
    peer.scriptTimes(QStringLiteral("upload-status"), 8, Fault{Action::NeverAnswer, 0, {}, 0ms, 0});
    EXPECT_EQ(send({fileEntry(path)}).error,
              stateText(QStringLiteral("Se perdió la conexión con Peer y no volvió tras varios reintentos. Revisa "
                                       "que siga en la misma red Wi-Fi y con Tembrel abierto.")));
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 1);
    EXPECT_EQ(peer.count(QStringLiteral("upload-status")), 8);
}

// Eight failures use up all retries, so a ninth ordinary failure would end the send. The ninth
// answer is an offset mismatch that reports 1000 received bytes where 0 were known; that progress
// resets the count, and a tenth upload follows.
TEST_F(UploadFaultsTest, OffsetMismatchWithProgressResumesAtOnceWithAFreshCount)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 5000);
    // The peer already holds the first 1000 bytes, so the 4000 bytes sent from offset 1000
    // complete the file and the content check at the end can pass.
    peer.prefill = contentOf(path).left(1000);
    peer.scriptTimes(QStringLiteral("upload"), 8, Fault{Action::Answer, 500, {}});
    peer.scriptTimes(QStringLiteral("upload-status"), 8, Fault{Action::Answer, 200, R"({"received":0})"});
    peer.script(QStringLiteral("upload"), Fault{Action::Answer, 409, R"({"error":"offset_mismatch","received":1000})"});
    ASSERT_TRUE(send({fileEntry(path)}).ok);
    const auto uploads = peer.seen(QStringLiteral("upload"));
    ASSERT_EQ(uploads.size(), 10);
    EXPECT_EQ(uploads[9].query.queryItemValue(QStringLiteral("offset")), QStringLiteral("1000"));
    // No status query and no back-off between the mismatch and the resumed attempt.
    EXPECT_EQ(peer.count(QStringLiteral("upload-status")), 8);
    // A back-off carried on from the eighth retry would take 160 ms, so staying under 100 ms shows
    // that it was skipped.
    EXPECT_LT(uploads[9].atMs - uploads[8].atMs, 100);
    EXPECT_EQ(peer.stored(peer.announced().front().first), contentOf(path));
}

// One fault is scripted per case. If an answer were retried, the next upload would meet the peer's
// ordinary answer and the send would succeed, so comparing the error also proves that these
// answers end the send at once.
TEST_F(UploadFaultsTest, UploadAnswersGiveTheirTexts)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 100);
    // The body matters as much as the status. For 410 the reason picks the text, and for 507 the
    // sizes are shown only when the body has them: 1536 bytes read as 1.5 KB and 512 as 512 B. A
    // 409 without an offset mismatch is final, and even a 200 fails when its digest differs from
    // the file's.
    const struct
    {
        int status;
        QByteArray body;
        QString text;
    } cases[] = {
        {403, R"({"error":"invalid_token"})", QStringLiteral(R"(upload failed: 403 {"error":"invalid_token"})")},
        {507, R"({"error":"insufficient_storage"})",
         QStringLiteral("Peer no tiene espacio suficiente para recibir esto. Libera espacio en ese dispositivo y "
                        "vuelve a enviar.")},
        {507, R"({"required":1536,"available":512})",
         QStringLiteral("Peer no tiene espacio suficiente (necesita 1.5 KB, tiene 512 B libres). Libera espacio en "
                        "ese dispositivo y vuelve a enviar.")},
        {413, R"({"error":"size_exceeded"})",
         QStringLiteral("Peer rechazó el archivo porque cambió mientras se enviaba. Vuelve a enviarlo.")},
        {422, R"({"error":"sha256_mismatch"})",
         QStringLiteral(R"(sha256_mismatch (server rejected file): {"error":"sha256_mismatch"})")},
        {410, R"({"error":"cancelled_by_receiver","reason":"server_stopped"})",
         QStringLiteral("Peer cerró o reinició Tembrel y la transferencia se interrumpió. Vuelve a enviarla.")},
        {410, R"({"reason":"expired"})",
         QStringLiteral("Peer cerró la transferencia por inactividad (estuvo en pausa o sin conexión demasiado "
                        "tiempo). Vuelve a enviarla.")},
        {410, R"({"reason":"user"})", QStringLiteral("Peer canceló la transferencia")},
        {404, R"({"error":"session_not_found"})", QStringLiteral("No se pudo enviar a Peer")},
        {409, R"({"error":"session_ended"})", QStringLiteral("No se pudo enviar a Peer")},
        {200, R"({"received":100,"sha256":"00"})",
         QStringLiteral("La copia que recibió Peer no coincide con el archivo enviado (se dañó en el camino). Vuelve "
                        "a enviarlo.")},
    };
    int cancels = 0;
    // All cases share one peer, so its cancel count must grow by exactly one per case.
    for (const auto &c : cases) {
        peer.script(QStringLiteral("upload"), Fault{Action::Answer, c.status, c.body});
        EXPECT_EQ(send({fileEntry(path)}).error, stateText(c.text)) << c.status << " " << c.body.constData();
        // The session is known, so the peer is told.
        waitForCancels(++cancels);
        EXPECT_EQ(peer.count(QStringLiteral("cancel")), cancels);
    }
}

// A peer that answers with a body that does not end is cut off at the answer's cap, whichever request it answers:
// the file ends at once with its own text (a retry would meet the same), and the failed cancel notification says why.
TEST_F(UploadFaultsTest, AnswersThatDoNotEndAreCutAtTheirCap)
{
    const QString path = makeFile(QStringLiteral("streamed.bin"), kStreamedBytes);
    const QString tooLarge =
        stateText(QStringLiteral("La respuesta de Peer durante la subida es demasiado grande y se descartó."));

    peer.script(QStringLiteral("upload"), Fault{Action::Endless, 0, {}});
    peer.script(QStringLiteral("cancel"), Fault{Action::Endless, 0, {}});
    SendOutcome answered;
    // A failed cancel notification doesn't change the outcome of the send; it is visible only in
    // the log, which is why the output is captured here.
    const std::string log = captureStdout([&] {
        answered = send({fileEntry(path)});
        waitForCancels(1);
        // The wait above ends when the cancel request has arrived. Its endless answer still has to
        // reach the cap and be logged before the capture closes.
        spin(300ms);
    });
    EXPECT_EQ(answered.error, tooLarge);
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 1);
    EXPECT_NE(log.find("cancel notification to"), std::string::npos) << log;
    EXPECT_NE(log.find("answer too large"), std::string::npos) << log;

    // The status query after a dropped connection.
    peer.script(QStringLiteral("upload"), Fault{Action::CloseAfter, 0, {}, 0ms, 1000});
    peer.script(QStringLiteral("upload-status"), Fault{Action::Endless, 0, {}});
    EXPECT_EQ(send({fileEntry(path)}).error, tooLarge);
    // One upload from each of the two sends: the oversized status answer ended the second send
    // before it could resume.
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 2);
}

// The peer's digest is compared without regard to case: upper-case hex of the right hash must not
// be taken for a damaged copy.
TEST_F(UploadFaultsTest, UpperCaseDigestIsAccepted)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 100);
    const QByteArray digest = QCryptographicHash::hash(contentOf(path), QCryptographicHash::Sha256).toHex().toUpper();
    peer.script(QStringLiteral("upload"), Fault{Action::Answer, 200, R"({"sha256":")" + digest + R"("})"});
    EXPECT_TRUE(send({fileEntry(path)}).ok);
}

// The peer reads 1000 bytes and then leaves the connection open without reading on, so no error
// ever reaches the sender. Only the watchdog can end such an upload, by finding that no bytes move
// and that its status probes miss.
TEST_F(UploadFaultsTest, WatchdogDropsAReceiverThatStopsReadingAndResumes)
{
    const qint64 size = 12 * 1024 * 1024;
    const QString path = makeFile(QStringLiteral("big.bin"), size);
    // Once with the peer answering "not active", once with its status route silent too.
    for (const bool statusSilent : {false, true}) {
        const int uploadsBefore = peer.count(QStringLiteral("upload"));
        peer.script(QStringLiteral("upload"), Fault{Action::StopReadingAfter, 0, {}, 0ms, 1000});
        if (statusSilent) {
            // Exactly two silent answers, one for each probe the watchdog must miss. The query
            // before the resumed upload is then answered and supplies the offset 1000.
            peer.scriptTimes(QStringLiteral("upload-status"), 2, Fault{Action::NeverAnswer, 0, {}, 0ms, 0});
        }
        ASSERT_TRUE(send({fileEntry(path)}).ok);
        const auto uploads = peer.seen(QStringLiteral("upload")).mid(uploadsBefore);
        ASSERT_EQ(uploads.size(), 2);
        // Dropped only after the stall limit and two missed probes, then resumed after the first back-off.
        EXPECT_GE(uploads[1].atMs - uploads[0].atMs, 300 + 50 + 10);
        EXPECT_EQ(uploads[1].query.queryItemValue(QStringLiteral("offset")), QStringLiteral("1000"));
        EXPECT_EQ(peer.stored(peer.announced().front().first).size(), size);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte arrays on
        // a mismatch.
        EXPECT_TRUE(peer.stored(peer.announced().front().first) == contentOf(path));
    }
}

TEST_F(UploadFaultsTest, PausedSendStaysSilentAndIsNeverDropped)
{
    const qint64 size = 24 * 1024 * 1024;
    const QString path = makeFile(QStringLiteral("big.bin"), size);
    auto running = start({fileEntry(path)});
    const QString id = lastSendId();
    // Pausing before any byte was read would hold back the request itself; here the pause must
    // fall in the middle of a body.
    ASSERT_TRUE(waitUntil([&] { return peer.uploadBytesRead() > 0; }));
    client->pause(id);
    peer.statusActive = false; // the watchdog must not count misses while paused
    // The first flag is "cancelled", the second "paused".
    EXPECT_EQ(client->controlState(id), (SendControlState{false, true}));
    // What was already in flight arrives.
    const qint64 heldAt = waitForHeldBytes();
    // If the whole body had already arrived, the silence checked below would prove nothing.
    ASSERT_LT(heldAt, size);
    spin(2000ms); // five idle stall limits
    EXPECT_EQ(peer.uploadBytesRead(), heldAt);
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 1);
    EXPECT_EQ(peer.openConnections() > 0, true);
    EXPECT_GE(peer.count(QStringLiteral("upload-status")), 2); // probed, and found alive
    // The paused body wakes a turn after a resume; paused again in that turn, it sends nothing more.
    client->resume(id);
    client->pause(id);
    spin(500ms);
    EXPECT_EQ(peer.uploadBytesRead(), heldAt);
    peer.statusActive.reset();
    client->resume(id);
    EXPECT_EQ(client->controlState(id), (SendControlState{false, false}));
    ASSERT_TRUE(runTask(outcomeOf(std::move(running)), 30s).ok);
    // Still the first request: the pause held its connection open and the resume went on with the
    // same body, without a new upload.
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 1);
    EXPECT_TRUE(peer.stored(peer.announced().front().first) == contentOf(path));
    EXPECT_EQ(client->controlState(id), SendControlState{});
}

// A cancel has to wake a send that is held by a pause, since nothing else would. It must end it
// once, with one failed event and one notification to the peer.
TEST_F(UploadFaultsTest, CancelWhilePausedEndsCancelledWithOneNotification)
{
    const qint64 size = 24 * 1024 * 1024;
    const QString path = makeFile(QStringLiteral("big.bin"), size);
    auto running = start({fileEntry(path)});
    const QString id = lastSendId();
    ASSERT_TRUE(waitUntil([&] { return peer.uploadBytesRead() > 0; }));
    client->pause(id);
    spin(100ms);
    client->cancel(id);
    // Cancelling leaves the paused flag as it was. The event loop gets no turn from the cancel
    // until the send is run below, so the state of the still unfinished send can be read here.
    EXPECT_EQ(client->controlState(id), (SendControlState{true, true}));
    client->pause(id);
    client->resume(id);
    // The later resume clears only the paused flag; a cancelled send can't be brought back.
    EXPECT_EQ(client->controlState(id), (SendControlState{true, false}));
    const SendOutcome outcome = runTask(outcomeOf(std::move(running)), 10s);
    EXPECT_EQ(outcome.error, QStringLiteral("Bad state: cancelled"));
    waitForCancels(1);
    spin(100ms);
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 1);
    ASSERT_EQ(events.failed.size(), 1);
    EXPECT_EQ(events.failed.front().message, QStringLiteral("Bad state: cancelled"));
    EXPECT_EQ(client->controlState(id), SendControlState{});
}

// A small body goes out whole with its request: a pause holds the request itself back until the resume.
TEST_F(UploadFaultsTest, PausedSmallBodyWaitsBeforeItsRequest)
{
    const QString path = makeFile(QStringLiteral("small.bin"), 5000);
    // Holding back the prepare answer for 100 ms guarantees that the pause is in place before the
    // upload could start.
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 0, {}, 100ms});
    auto running = start({fileEntry(path)});
    const QString id = lastSendId();
    client->pause(id);
    ASSERT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("prepare-upload")) == 1; }));
    // Well past the 100 ms delay, so the prepare answer is in and only the pause keeps the upload
    // from going out.
    spin(500ms);
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 0);
    client->resume(id);
    ASSERT_TRUE(runTask(outcomeOf(std::move(running)), 10s).ok);
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 1);
    EXPECT_TRUE(peer.stored(peer.announced().front().first) == contentOf(path));
}

TEST_F(UploadFaultsTest, FileChangedOrMissing)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 5000);
    // The delayed prepare answer opens a window between announcing the file and reading it for the
    // upload. The change 30 ms into the send falls inside it, so the file shrinks from its
    // announced 5000 bytes to 3000.
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 0, {}, 100ms});
    auto running = start({fileEntry(path)});
    spin(30ms);
    QFile(path).resize(3000);
    EXPECT_EQ(runTask(outcomeOf(std::move(running)), 10s).error,
              stateText(QStringLiteral("El archivo \"a.bin\" cambió mientras se enviaba. Espera a que termine de "
                                       "guardarse y vuelve a enviarlo.")));

    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 0, {}, 100ms});
    auto missing = start({fileEntry(path)});
    spin(30ms);
    QFile::remove(path);
    EXPECT_TRUE(runTask(outcomeOf(std::move(missing)), 10s)
                    .error.startsWith(QStringLiteral("No se puede leer \"a.bin\" — el archivo no existe")));
}

// Five files of 0, 70000, 140000, 210000 and 280000 bytes go out, at most three at a time.
// Contents are matched through the announced order, since parallel uploads may finish in another.
TEST_F(UploadFaultsTest, ParallelFilesAndAnEmptyOne)
{
    QList<SendFile> files;
    for (int i = 0; i < 5; ++i) {
        files << fileEntry(makeFile(QStringLiteral("f%1.bin").arg(i), i == 0 ? 0 : 70000 * i));
    }
    ASSERT_TRUE(send(files, {}, 3).ok);
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(peer.stored(peer.announced()[static_cast<size_t>(i)].first) == contentOf(files[i].path)) << i;
    }
}

// Status queries and stall probes that could hold a send for far longer than any of its waits below.
SendClientTimings heldQueryTimings()
{
    SendClientTimings timings = fastTimings();
    // The tests below allow a send 5 or 10 seconds to end. With every one of these limits at 20
    // seconds, a send that ends in time can't have waited for one of them to run out.
    timings.statusQueryTimeout = 20s;
    timings.stallWhileSending = 20s;
    timings.stallWhileIdle = 20s;
    return timings;
}

class HeldStatusQueryTest : public SendClientFixture
{
protected:
    HeldStatusQueryTest() : SendClientFixture(heldQueryTimings()) {}

    // Runs the send until it ends, at most `limit` (a bound far from the query's own limit, not a measurement).
    std::optional<SendOutcome> endWithin(QCoro::Task<TransferSendCompleted> running, std::chrono::milliseconds limit)
    {
        std::optional<SendOutcome> outcome;
        // The coroutine uses the locals of this function by reference and the captures inside the
        // lambda object, so both must outlive it. That is why each way out of the function first
        // runs it to its end.
        auto driver = [&]() -> QCoro::Task<> { outcome = co_await outcomeOf(std::move(running)); };
        QCoro::Task<> driving = driver();
        waitUntil([&] { return outcome.has_value(); }, limit);
        if (!outcome) {
            // Let it end by itself, so the test fails instead of leaving the coroutine behind.
            runTask(std::move(driving), 60s);
            return std::nullopt;
        }
        runTask(std::move(driving));
        return outcome;
    }
};

// The first upload is cut after 100 bytes and the status query that follows is never answered, so
// the cancel arrives while the send has nothing open but that query. It must drop the query, start
// no further upload and notify the peer once.
TEST_F(HeldStatusQueryTest, CancelDuringAHeldStatusQueryEndsTheSendAtOnce)
{
    const QString path = makeFile(QStringLiteral("a.bin"), kStreamedBytes);
    peer.script(QStringLiteral("upload"), Fault{Action::CloseAfter, 0, {}, 0ms, 100});
    peer.script(QStringLiteral("upload-status"), Fault{Action::NeverAnswer, 0, {}, 0ms, 0});
    auto running = start({fileEntry(path)});
    const QString id = lastSendId();
    ASSERT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("upload-status")) == 1; }));
    client->cancel(id);

    const std::optional<SendOutcome> outcome = endWithin(std::move(running), 5s);
    ASSERT_TRUE(outcome) << "the send waited for the status query";
    EXPECT_EQ(outcome->error, QStringLiteral("Bad state: cancelled"));
    // The end time stays negative while the request is open.
    EXPECT_TRUE(waitUntil([&] { return peer.seen(QStringLiteral("upload-status")).front().endedMs >= 0; }))
        << "the query was dropped, not left to its time limit";
    waitUntil([&] { return peer.count(QStringLiteral("cancel")) != 0; });
    spin(50ms);
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 1);
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 1);
    EXPECT_EQ(events.order.back(), QStringLiteral("failed"));
}

// One file fails while the other waits on a status query: the send ends with the first failure, as the user must
// read it, tells the peer once, and the other file's stop is never shown.
TEST_F(HeldStatusQueryTest, AnotherFilesFailureEndsTheSendWithItsOwnText)
{
    const QString a = makeFile(QStringLiteral("a.bin"), kStreamedBytes);
    const QString b = makeFile(QStringLiteral("b.bin"), kStreamedBytes);
    // The first upload to arrive drops and asks for the received bytes, which never come; the second is refused.
    peer.script(QStringLiteral("upload"), Fault{Action::CloseAfter, 0, {}, 0ms, 100});
    // The refusal is held back for a second, which lets the other file lose its connection and get
    // its status query out first.
    peer.script(QStringLiteral("upload"), Fault{Action::Answer, 413, R"({"error":"size_exceeded"})", 1000ms});
    peer.script(QStringLiteral("upload-status"), Fault{Action::NeverAnswer, 0, {}, 0ms, 0});
    // Capturing begins before the send starts, so that the check for "aborted" covers its whole
    // log.
    testing::internal::CaptureStdout();
    auto running = start({fileEntry(a), fileEntry(b)}, {}, 2);

    const std::optional<SendOutcome> outcome = endWithin(std::move(running), 10s);
    waitUntil([&] { return peer.count(QStringLiteral("cancel")) != 0; });
    spin(100ms);
    // Fetched before the first ASSERT, because a failed one leaves the test at once and the
    // capture would stay open.
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(outcome) << "the send waited for the status query";
    const QString refused =
        stateText(QStringLiteral("Peer rechazó el archivo porque cambió mientras se enviaba. Vuelve a enviarlo."));
    EXPECT_EQ(outcome->error, refused);
    ASSERT_EQ(events.failed.size(), 1);
    EXPECT_EQ(events.failed.front().message, refused);
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 1);
    ASSERT_EQ(peer.count(QStringLiteral("upload-status")), 1);
    // The query has ended although the peer never answered it, so the other file's failure dropped
    // it.
    EXPECT_GE(peer.seen(QStringLiteral("upload-status")).front().endedMs, 0);
    EXPECT_EQ(log.find("aborted"), std::string::npos) << log;
    EXPECT_EQ(events.order.count(QStringLiteral("completed")), 0);
}

class RealTimeBackoffTest : public SendClientFixture
{
protected:
    // Default timings instead of the shortened ones, so the waits last as long as they do in the
    // application.
    RealTimeBackoffTest() : SendClientFixture(SendClientTimings{}) {}
};

// Three failed uploads and a fourth that succeeds leave three gaps, with the wait doubling from
// half a second. The test therefore takes at least about 3.5 seconds.
TEST_F(RealTimeBackoffTest, FirstBackOffsFollowTheRealSchedule)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 1000);
    peer.scriptTimes(QStringLiteral("upload"), 3, Fault{Action::Answer, 500, {}});
    ASSERT_TRUE(send({fileEntry(path)}).ok);
    const auto uploads = peer.seen(QStringLiteral("upload"));
    ASSERT_EQ(uploads.size(), 4);
    const qint64 expected[] = {500, 1000, 2000};
    for (int i = 0; i < 3; ++i) {
        const qint64 gap = uploads[i + 1].atMs - uploads[i].atMs;
        // Qt's coarse timers may fire up to 5 % early.
        EXPECT_GE(gap, expected[i] * 95 / 100) << i;
        // The margin covers the status query and a slow machine. The first gap, for example, has
        // to lie from 475 ms up to, but not including, 1200 ms.
        EXPECT_LT(gap, expected[i] + 700) << i;
    }
}

} // namespace
} // namespace tembrel::test
