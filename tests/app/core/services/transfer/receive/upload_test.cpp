/*
 * Tests the upload route of the receive server from the sender's side: storing, resuming,
 * refusing, superseding, pausing, cancelling and unpacking. A test announces a file to get a
 * session id and token, sends its bytes over a raw connection, then compares the answer with the
 * receive folder, the events and the history. Races are made repeatable by waiting for a part file
 * to reach a known size, or by blocking the file lane, the worker pool or the extraction at a
 * chosen point. A blocked step must be released before the answer that depends on it is read.
 * Sessions last until they complete, fail or are cancelled, so several requests can share one
 * token.
 */
#include "server_fixture.h"

#include "core/services/transfer/records/prepare_upload.h"
#include "core/services/transfer/send/selection_archive.h"
#include "platform/async/background_lane.h"
#include "platform/async/completer.h"
#include "tests/support/worker_pool_hold.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>

#include <unistd.h>

#include <algorithm>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

// Gives lower-case hex, the form in which the server reports the digest it computed.
std::string sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

class UploadTest : public ServerFixture
{
protected:
    // Sends the whole body at once and waits for the answer. Tests that need a request to stay
    // open use startUpload instead.
    std::optional<RawResponse> upload(const Prepared &p, const QByteArray &bytes, const QByteArray &extra = {})
    {
        return call("POST", "/api/tembrel/v1/upload" + query(p, extra), bytes);
    }

    // Returns the raw JSON text. The active field tells whether a request still holds the file's
    // place; a finished session answers without that field.
    std::string status(const Prepared &p) { return call("GET", "/api/tembrel/v1/upload-status" + query(p))->body; }

    QString stored(const QString &name) const { return receiveDir + QLatin1Char('/') + name; }

    // Announces one file "f" of `size` bytes as a compressed session.
    Prepared prepareCompressed(const QByteArray &name, qint64 size = 5)
    {
        QByteArray body = prepareBody(fileEntry("f", name, size));
        // prepareBody ends with two braces, and the last one closes the outer object. Dropping it
        // lets the compressed flag be added at the top level, beside info and files.
        body.chop(1);
        const auto answer = call("POST", "/api/tembrel/v1/prepare-upload", body + ",\"compressed\":true}");
        EXPECT_EQ(answer->status, 200) << answer->body;
        const auto parsed = PrepareUploadResponse::fromJson(*json::parse(std::string_view(answer->body)));
        return Prepared{parsed.sessionId, *parsed.files.find(QStringLiteral("f"))};
    }

    // Replaces the extraction with one that waits until its gate is opened; `gates` grows by one per extraction.
    void holdExtractions()
    {
        // Call this before the upload that triggers the extraction. The waiting coroutine and the
        // vector share each gate, so the gate survives when the vector grows.
        server->setArchiveExtractor([this](QString path, std::shared_ptr<ReceiveSession>) -> QCoro::Task<> {
            archives.append(path);
            auto gate = std::make_shared<Completer<>>();
            gates.push_back(gate);
            co_await gate->future();
        });
    }

    // True while a request holds the place for file "f" in the table of running uploads. It turns
    // true without any byte reaching the disk, so it also works when the file lane is blocked.
    bool uploadRunning(const Prepared &p) const
    {
        return server->sessions()->peerUploadTable().contains(peerUploadKey(p.sessionId, QStringLiteral("f")));
    }

    std::vector<std::shared_ptr<Completer<>>> gates;
    QStringList archives;
};

// Holds the file lane with a job of its own until release(), so that a store on the lane waits behind it.
class FileLaneHold
{
public:
    FileLaneHold()
    {
        // The semaphore starts at zero, so the job blocks the lane until release() adds a permit.
        // The job holds its own reference to the semaphore, because it may still be using it after
        // this object is gone. If release() comes before the job has started, the permit waits for
        // it.
        BackgroundLane::files().run([gate = m_gate] { gate->acquire(); });
    }
    ~FileLaneHold() { release(); }
    void release()
    {
        // The flag makes a second call do nothing, so a test may release early and the destructor
        // can still run release() for tests that returned before that.
        if (!std::exchange(m_released, true))
            m_gate->release();
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

TEST_F(UploadTest, HappyPathStoresVerifiesAndCompletes)
{
    startServer();
    const auto completed = collect(server->completed());
    const auto files = collect(server->fileCompleted());
    const Prepared p = prepare("a.txt", 5);
    const auto answer = upload(p, "hello");
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "{\"received\":5,\"sha256\":\"" + sha256Hex("hello") + "\"}");
    QFile file(stored(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "hello");
    EXPECT_FALSE(QFile::exists(stored(QStringLiteral("a.txt.part"))));
    // The session is already closed when the upload's answer arrives, with no waiting needed.
    EXPECT_EQ(call("GET", "/api/tembrel/v1/info")->body,
              "{\"name\":\"Tembrel\",\"version\":\"1.0\",\"activeSessions\":0}");
    // Events are awaited separately, since their delivery may come in a later loop turn than the
    // answer.
    ASSERT_TRUE(waitUntil([&] { return !completed->empty() && !files->empty(); }, 5s));
    EXPECT_EQ(completed->front().sessionId, p.sessionId);
    EXPECT_EQ(server->history().front().outcome, TransferOutcome::completed);

    // A finished session still answers its sender for its token only.
    EXPECT_EQ(upload(p, "hello")->body, answer->body);
    EXPECT_EQ(status(p), "{\"received\":5}");
    // A wrong token here gives 404, as if the session did not exist, whereas an open session
    // answers a wrong token with 403.
    EXPECT_EQ(call("POST", "/api/tembrel/v1/upload?sessionId=" + p.sessionId.toUtf8() + "&fileId=f&token=bad")->status,
              404);
}

TEST_F(UploadTest, CutBodyResumesFromTheStoredBytes)
{
    startServer();
    const QByteArray content = "0123456789";
    const Prepared p = prepare("r.bin", 10);
    {
        // The client lives in this block alone. Leaving it closes the connection after 4 of the 10
        // announced bytes, which is the cut being tested.
        auto client = startUpload(p, 10, content.left(4));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("r.bin.part"))).size() == 4; }, 5s));
    }
    // The server has to notice the closed connection first. Until it does, the request counts as
    // active and the state is not the one a resuming sender would meet.
    ASSERT_TRUE(waitUntil([&] { return status(p) == "{\"received\":4,\"active\":false}"; }, 5s)) << status(p);
    // Offset 7 would leave a hole after the 4 stored bytes, so it is refused. The answer carries
    // the stored length, which tells the sender where to resume.
    const auto mismatch = upload(p, content.mid(7), "&offset=7");
    EXPECT_EQ(mismatch->status, 409);
    EXPECT_EQ(mismatch->body, "{\"error\":\"offset_mismatch\",\"received\":4}");
    EXPECT_EQ(upload(p, content.mid(4), "&offset=x")->body, "{\"error\":\"bad_offset\"}");
    // Six bytes arrive in this request, yet the digest covers all ten: the stored prefix is part
    // of the hash.
    const auto done = upload(p, content.mid(4), "&offset=4");
    EXPECT_EQ(done->body, "{\"received\":10,\"sha256\":\"" + sha256Hex(content) + "\"}");
}

TEST_F(UploadTest, RefusalsBeforeAnyByteIsWritten)
{
    startServer();
    const Prepared p = prepare("x.bin", 5);
    const QByteArray base = "/api/tembrel/v1/upload?sessionId=" + p.sessionId.toUtf8();
    struct Case
    {
        QByteArray target;
        int status;
        std::string answer;
    };
    // Differs from the real token in its first character, whatever that is.
    const QByteArray wrongToken = (p.token.startsWith(u'0') ? "1" : "0") + p.token.toUtf8().mid(1);
    // Each row breaks one thing, so the answer shows which check refused it. Nothing is stored
    // yet, so offset 6 is a mismatch with 0 received, while -1 is not a valid offset at all.
    const std::vector<Case> cases = {
        {base + "&fileId=f", 400, "{\"error\":\"missing_parameters\"}"},
        {"/api/tembrel/v1/upload?sessionId=nope&fileId=f&token=t", 404, "{\"error\":\"session_not_found\"}"},
        {base + "&fileId=g&token=" + p.token.toUtf8(), 404, "{\"error\":\"file_not_found\"}"},
        {base + "&fileId=f&token=" + wrongToken, 403, "{\"error\":\"invalid_token\"}"},
        {base + "&fileId=f&token=" + p.token.toUtf8() + "&offset=-1", 400, "{\"error\":\"bad_offset\"}"},
        {base + "&fileId=f&token=" + p.token.toUtf8() + "&offset=6", 409,
         "{\"error\":\"offset_mismatch\",\"received\":0}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.constData());
        const auto answer = call("POST", c.target, "hello");
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.answer);
    }
    // The first 22 characters of base are the upload path, so mid(22) keeps the query from
    // "?sessionId=" on. The status route reports an unknown file as an invalid token, unlike the
    // upload route.
    EXPECT_EQ(call("GET", "/api/tembrel/v1/upload-status" + base.mid(22) + "&fileId=g&token=t")->body,
              "{\"error\":\"invalid_token\"}");
    // None of the refusals ended the session; a sender may correct its request and try again.
    EXPECT_EQ(server->activeSessions().size(), 1);

    // The receiver's cancel of an id it never knew is remembered too.
    runTask(server->cancel(QStringLiteral("never-open")));
    EXPECT_EQ(call("POST", "/api/tembrel/v1/upload?sessionId=never-open&fileId=f&token=t")->body,
              "{\"error\":\"cancelled_by_receiver\",\"reason\":\"cancelled\"}");
}

TEST_F(UploadTest, ResumeBelowTheStoredLengthCutsThePartAndZeroStartsOver)
{
    startServer();
    const Prepared p = prepare("t.bin", 8);
    {
        // Six bytes are stored, but the last two are wrong on purpose. Resuming at 4 must drop
        // them: keeping "abcdXX" would spoil the digest of "abcdefgh".
        auto client = startUpload(p, 8, "abcdXX");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("t.bin.part"))).size() == 6; }, 5s));
    }
    ASSERT_TRUE(waitUntil([&] { return status(p) == "{\"received\":6,\"active\":false}"; }, 5s));
    EXPECT_EQ(upload(p, "efgh", "&offset=4")->body, "{\"received\":8,\"sha256\":\"" + sha256Hex("abcdefgh") + "\"}");

    const Prepared q = prepare("z.bin", 3);
    {
        auto client = startUpload(q, 3, "zz");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("z.bin.part"))).size() == 2; }, 5s));
    }
    ASSERT_TRUE(waitUntil([&] { return status(q) == "{\"received\":2,\"active\":false}"; }, 5s));
    // A request without an offset starts at zero, so the two stored bytes "zz" are discarded and
    // the three new ones make the whole file.
    EXPECT_EQ(upload(q, "abc")->body, "{\"received\":3,\"sha256\":\"" + sha256Hex("abc") + "\"}");
}

TEST_F(UploadTest, PartFileThatIsNotOursIsNeverEmptiedOrDeleted)
{
    startServer();
    const Prepared p = prepare("x.bin", 3);
    QFile foreign(stored(QStringLiteral("x.bin.part")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("someone else's");
    foreign.close();
    // The foreign file has 14 bytes, yet the status says 0: a part file counts as received when
    // this session made it, not because its name fits. For the same reason offset 2 is refused
    // next.
    EXPECT_EQ(status(p), "{\"received\":0,\"active\":false}");
    EXPECT_EQ(upload(p, "abc", "&offset=2")->body, "{\"error\":\"offset_mismatch\",\"received\":0}");
    EXPECT_EQ(upload(p, "abc")->body, "{\"received\":3,\"sha256\":\"" + sha256Hex("abc") + "\"}");
    // Since the part name is occupied, the upload moves to the next free name and both files
    // survive.
    QFile mine(stored(QStringLiteral("x (1).bin")));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "abc");
    ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
    EXPECT_EQ(foreign.readAll(), "someone else's");
}

// Whether the body arrives whole (and is stored in one go) or in parts (and goes to the part file as it comes), an
// entry that took the part name or the final name after prepare-upload is kept, and the file takes the next name.
TEST_F(UploadTest, NamesTakenMeanwhileAreKeptAndTheFileTakesTheNextName)
{
    struct Case
    {
        const char *what;
        bool inParts;
        const char *taken; // what appears after prepare-upload
    };
    const Case cases[] = {
        {"whole body, part name taken", false, "n.bin.part"},
        {"whole body, final name taken", false, "n.bin"},
        {"body in parts, part name taken", true, "n.bin.part"},
        {"body in parts, final name taken", true, "n.bin"},
    };
    // Looks at all part files, because the server's may carry the next name instead of n.bin.part.
    // Size 2 identifies it: the planted file holds the six bytes "theirs".
    const auto partWithTwoBytes = [&] {
        const QFileInfoList parts = QDir(receiveDir).entryInfoList({QStringLiteral("*.part")}, QDir::Files);
        return std::any_of(parts.begin(), parts.end(), [](const QFileInfo &part) { return part.size() == 2; });
    };
    startServer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty folder, so that the next free name is "n (1).bin" again
        // and not a higher number.
        QDir(receiveDir).removeRecursively();
        QDir().mkpath(receiveDir);
        const Prepared p = prepare("n.bin", 4);
        // The entry must appear after prepare-upload. Had it been there before, the server could
        // have picked another name from the start and the late collision would not occur.
        QFile taken(stored(QString::fromLatin1(c.taken)));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("theirs");
        taken.close();
        std::optional<RawResponse> answer;
        if (c.inParts) {
            const auto client = startUpload(p, 4, "ab");
            ASSERT_TRUE(waitUntil(partWithTwoBytes, 5s));
            client->send("cd");
            answer = client->read();
        } else {
            answer = upload(p, "abcd");
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "{\"received\":4,\"sha256\":\"" + sha256Hex("abcd") + "\"}");
        QFile mine(stored(QStringLiteral("n (1).bin")));
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
        EXPECT_EQ(mine.readAll(), "abcd");
        ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
        EXPECT_EQ(taken.readAll(), "theirs");
        // Exactly two files means the planted one and the finished one, with no part file left
        // behind.
        EXPECT_EQ(QDir(receiveDir).entryList(QDir::Files).size(), 2);
    }
}

TEST_F(UploadTest, NewerUploadSupersedesTheOlderPromptly)
{
    startServer();
    const Prepared p = prepare("s.bin", 6);
    // This request sends two of its six bytes and then nothing. If the newer one had to wait for
    // it to finish, it would get no answer in time.
    auto first = startUpload(p, 6, "ab");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("s.bin.part"))).size() == 2; }, 5s));
    QElapsedTimer clock;
    clock.start();
    // No offset is given, so the newer request replaces the two stored bytes with its own full
    // body.
    const auto second = upload(p, "abcdef");
    EXPECT_EQ(second->body, "{\"received\":6,\"sha256\":\"" + sha256Hex("abcdef") + "\"}");
    EXPECT_LT(clock.elapsed(), 5000);
    const auto firstAnswer = first->read();
    ASSERT_TRUE(firstAnswer);
    EXPECT_EQ(firstAnswer->status, 409);
    EXPECT_EQ(firstAnswer->body, "{\"error\":\"superseded\"}");
}

// A retry of the last file that supersedes a request already storing that file: the older request stores it and
// completes the session, the retry is answered as for a finished session, and the session never times out later.
TEST_F(UploadTest, RetryThatSupersedesTheStoringRequestLeavesACompletedSession)
{
    struct Case
    {
        const char *where;
        bool inParts; // the body goes to the part file as it comes, else it is held and stored whole on the lane
    };
    const Case cases[] = {{"held body in its trip to the file lane", false},
                          {"part file in its final rename to a free name", true}};
    startServer();
    const auto completed = collect(server->completed());
    const auto failed = collect(server->failed());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // Removing the folder frees last.bin from the round before, so both rounds announce the
        // file under the same free name.
        QDir(receiveDir).removeRecursively();
        const Prepared p = prepare("last.bin", 4);
        WorkerPoolHold workers(false);
        // Filled in the held-body case alone. Being optional, it also lets go of the lane at the
        // end of the round if an assertion returns early.
        std::optional<FileLaneHold> lane;
        std::unique_ptr<RawHttpClient> first;
        if (c.inParts) {
            first = startUpload(p, 4, "ab");
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("last.bin.part"))).size() == 2; }));
            // The final name is taken meanwhile, so the rename waits for a worker to find the next free name.
            QFile(stored(QStringLiteral("last.bin"))).open(QIODevice::WriteOnly);
            workers.holdAll();
            first->send("cd");
            // All four bytes are in the part file, so what remains is the rename, which the held
            // workers keep from finishing.
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("last.bin.part"))).size() == 4; }));
        } else {
            lane.emplace();
            first = startUpload(p, 4, "abcd");
            ASSERT_TRUE(waitUntil([&] { return uploadRunning(p); }));
        }
        // Lets the server's pending turns run, so the first request is really waiting at the
        // blocked step before the retry arrives.
        runUntilIdle();
        const auto retry = startUpload(p, 4, "abcd");
        // The first sender is told while the storing is still blocked. Reading this before the
        // release proves that the answer does not wait for the disk.
        const std::optional<RawResponse> cut = first->read();
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->body, "{\"error\":\"superseded\"}");
        workers.release();
        if (lane)
            lane->release();
        const std::optional<RawResponse> answer = retry->read();
        ASSERT_TRUE(answer);
        // The retry gets the digest of the file that the older request stored; the file is not
        // stored a second time.
        EXPECT_EQ(answer->body, "{\"received\":4,\"sha256\":\"" + sha256Hex("abcd") + "\"}");
        ASSERT_TRUE(waitUntil([&] { return !completed->empty() && completed->back().sessionId == p.sessionId; }));
        EXPECT_TRUE(server->activeSessions().isEmpty());
        EXPECT_EQ(server->history().front().outcome, TransferOutcome::completed);
        // One hour is far beyond the idle limit of five minutes. A session left open by mistake
        // would now be swept and show up as failed.
        now = now + std::chrono::hours(1);
        server->sweepStaleSessions();
        spin(50ms);
        EXPECT_TRUE(failed->empty());
        EXPECT_EQ(server->history().front().outcome, TransferOutcome::completed);
    }
}

// A body held whole whose part name is taken, and then the final name of the next free name too, makes a part file
// of its own under that name: when the session ends meanwhile, that part file goes with it.
TEST_F(UploadTest, HeldBodyThatMovedToTheNextNameLeavesNothingWhenTheSessionEnds)
{
    startServer();
    const Prepared p = prepare("n.bin", 4);
    // Taking the part name after prepare-upload makes the first store fail on it and move on to "n
    // (1).bin".
    QFile(stored(QStringLiteral("n.bin.part"))).open(QIODevice::WriteOnly);
    // The lane is blocked before the upload starts, so its first store cannot run until the second
    // hold is queued behind it.
    std::optional<FileLaneHold> firstTrip(std::in_place);
    const auto client = startUpload(p, 4, "abcd");
    ASSERT_TRUE(waitUntil([&] { return uploadRunning(p); }));
    runUntilIdle();
    FileLaneHold secondTrip; // queued after the first trip, so the next store waits behind it
    firstTrip->release();
    // The reservation of the next name shows that the first trip is over and that the upload has
    // moved on. Its second store now waits behind secondTrip.
    ASSERT_TRUE(
        waitUntil([&] { return server->sessions()->reservations().isReserved(stored(QStringLiteral("n (1).bin"))); }));
    // With this final name taken as well, the second store cannot put the body there directly. The
    // cancel then ends the session before that store has run.
    QFile(stored(QStringLiteral("n (1).bin"))).open(QIODevice::WriteOnly);
    runTask(server->cancel(p.sessionId));
    secondTrip.release();
    ASSERT_TRUE(client->read());
    // The lane runs its jobs in order, so when this empty job is done the second store is done
    // too. Checking the folder sooner could miss a part file about to appear.
    runTask(BackgroundLane::files().run([] {})); // after the second trip
    runUntilIdle();
    QStringList left = QDir(receiveDir).entryList(QDir::Files);
    left.sort();
    // Both remaining files were made by the test. A leftover "n (1).bin.part" would appear as a
    // third.
    EXPECT_EQ(left, QStringList({QStringLiteral("n (1).bin"), QStringLiteral("n.bin.part")}));
}

TEST_F(UploadTest, ResumeRehashOfALargePrefixKeepsTheServerAnsweringAndStopsWhenSuperseded)
{
    startServer();
    // A stored prefix of 8 GiB takes seconds to hash again; the part file is made sparse, so the test writes none
    // of it. The server resumes only part files it made itself, so it makes this one first.
    const qint64 prefix = qint64(8) << 30;
    const Prepared p = prepare("big.bin", prefix + 10);
    const QString part = stored(QStringLiteral("big.bin.part"));
    {
        auto client = startUpload(p, prefix + 10, "abcd");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 4; }, 5s));
    }
    ASSERT_TRUE(waitUntil([&] { return status(p) == "{\"received\":4,\"active\":false}"; }, 5s));
    ASSERT_EQ(::truncate(QFile::encodeName(part).constData(), prefix), 0);

    // Announces the ten missing bytes but sends none, so the request stays open and its first work
    // is to hash the stored prefix.
    auto resumed = startUpload(p, 10, {}, "&offset=" + QByteArray::number(prefix));
    const std::string busy = "{\"received\":" + std::to_string(prefix) + ",\"active\":true}";
    // Status already counts the whole prefix as received while the hashing runs, and reports the
    // request as active.
    ASSERT_TRUE(waitUntil([&] { return status(p) == busy; }, 5s));
    // Each round makes two requests and must finish within a second. Hashing 8 GiB on the thread
    // that serves them would hold them up for longer.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer answered;
        answered.start();
        EXPECT_EQ(call("GET", "/api/tembrel/v1/info")->status, 200);
        EXPECT_EQ(status(p), busy);
        EXPECT_LT(answered.elapsed(), 1000);
    }

    // A newer request stops the hashing between two steps, long before the whole prefix would be done.
    QElapsedTimer clock;
    clock.start();
    // The offset lies 11 bytes past the stored prefix, so this request is refused, yet it still
    // supersedes the older one first. The refusal gives a quick answer, and the time measured is
    // mostly how long the older request takes to stop.
    const auto newer = upload(p, {}, "&offset=" + QByteArray::number(prefix + 11));
    EXPECT_LT(clock.elapsed(), 2000);
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->status, 409);
    EXPECT_EQ(newer->body, "{\"error\":\"offset_mismatch\",\"received\":" + std::to_string(prefix) + "}");
    const auto older = resumed->read();
    ASSERT_TRUE(older);
    EXPECT_EQ(older->body, "{\"error\":\"superseded\"}");
}

TEST_F(UploadTest, VerificationFailuresEndTheSession)
{
    startServer();
    const auto failed = collect(server->failed());
    struct Case
    {
        const char *what;
        QByteArray extra;
        QByteArray body;
        int status;
        std::string answer;
        // Defaults to false, so rows that send the body whole can leave it out.
        bool inParts = false; // the body's first two bytes reach the part file before the rest is sent
    };
    const std::string wrong(64, 'A');
    // The fragment starts with a comma because fileEntry puts it straight after the size field.
    // The digest has the right length but cannot match, and the answer repeats it in upper case as
    // announced.
    const QByteArray wrongHash = ",\"sha256\":\"" + QByteArray(64, 'A') + '"';
    const std::string mismatch =
        "{\"error\":\"sha256_mismatch\",\"expected\":\"" + wrong + "\",\"actual\":\"" + sha256Hex("hello") + "\"}";
    // In the short body the request itself is complete: its Content-Length is 3, while 5 bytes
    // were announced. That ends the session, unlike a connection cut midway, which leaves a part
    // file to resume.
    const std::vector<Case> cases = {
        {"hash mismatch", wrongHash, "hello", 422, mismatch},
        {"hash mismatch, body in parts", wrongHash, "hello", 422, mismatch, true},
        {"too many bytes", {}, "hello!", 413, "{\"error\":\"size_exceeded\",\"expected\":5}"},
        {"short body", {}, "hel", 400, "{\"error\":\"request_ended_early: received=3 expected=5 missing=2\"}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round announces the same name. This works because a failed upload leaves neither
        // the file nor its part behind, which the checks below confirm.
        const Prepared p = prepare("v.bin", 5, c.extra);
        std::optional<RawResponse> answer;
        if (c.inParts) {
            const auto client = startUpload(p, 5, c.body.left(2));
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("v.bin.part"))).size() == 2; }, 5s));
            client->send(c.body.mid(2));
            answer = client->read();
        } else {
            answer = upload(p, c.body);
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.answer);
        EXPECT_TRUE(server->activeSessions().isEmpty());
        EXPECT_FALSE(QFile::exists(stored(QStringLiteral("v.bin"))));
        EXPECT_FALSE(QFile::exists(stored(QStringLiteral("v.bin.part"))));
        EXPECT_EQ(server->history().front().outcome, TransferOutcome::failed);
        // A session that failed verification is gone for its sender too: a retry with the right
        // token finds nothing.
        EXPECT_EQ(upload(p, c.body)->body, "{\"error\":\"session_not_found\"}");
    }
    // An upper-case announced hash matches the lower-case one computed.
    const Prepared ok =
        prepare("u.bin", 5, ",\"sha256\":\"" + QByteArray::fromStdString(sha256Hex("hello")).toUpper() + '"');
    EXPECT_EQ(upload(ok, "hello")->status, 200);
    // One failed event for each of the four cases; the upload with the upper-case digest adds
    // none.
    EXPECT_TRUE(waitUntil([&] { return failed->size() == 4; }, 5s));
}

TEST_F(UploadTest, ReceiverEndedSessionsAnswerGoneWithTheirReason)
{
    startServer();
    const Prepared cancelled = prepare("c.bin", 5);
    runTask(server->cancel(cancelled.sessionId));
    EXPECT_EQ(upload(cancelled, "hello")->body, "{\"error\":\"cancelled_by_receiver\",\"reason\":\"cancelled\"}");
    EXPECT_EQ(status(cancelled), "{\"error\":\"cancelled_by_receiver\",\"reason\":\"cancelled\"}");

    const Prepared stopped = prepare("s.bin", 5);
    // Stopping ends the open session, and its reason must survive the restart so that the sender
    // learns it later.
    runTask(server->stop());
    runTask(server->start());
    // The server was created with port 0, so the system may choose a different port at each start.
    port = server->actualPort();
    const auto answer = upload(stopped, "hello");
    EXPECT_EQ(answer->status, 410);
    EXPECT_EQ(answer->body, "{\"error\":\"cancelled_by_receiver\",\"reason\":\"server_stopped\"}");

    // A running upload cut by the receiver's cancel is told so at once.
    const Prepared running = prepare("r.bin", 10);
    auto client = startUpload(running, 10, "abc");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("r.bin.part"))).size() == 3; }, 5s));
    runTask(server->cancel(running.sessionId));
    // Seven of the ten bytes were never sent, so this answer comes from the cancel and not from
    // the end of the body. The part file is removed with the session.
    const auto cut = client->read();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 410);
    EXPECT_FALSE(QFile::exists(stored(QStringLiteral("r.bin.part"))));
}

TEST_F(UploadTest, PausedUploadWritesNothingUntilResumed)
{
    startServer();
    const Prepared p = prepare("p.bin", 6);
    auto client = startUpload(p, 6, "abc");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(stored(QStringLiteral("p.bin.part"))).size() == 3; }, 5s));
    server->pause(p.sessionId);
    client->send("def");
    // Gives the server time to write the last three bytes if it wrongly took them. The size must
    // still be 3.
    spin(200ms);
    EXPECT_EQ(QFileInfo(stored(QStringLiteral("p.bin.part"))).size(), 3);
    // A paused request keeps its place and is reported as active, so its sender does not see it as
    // cut.
    EXPECT_EQ(status(p), "{\"received\":3,\"active\":true}");
    server->resume(p.sessionId);
    const auto answer = client->read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "{\"received\":6,\"sha256\":\"" + sha256Hex("abcdef") + "\"}");
}

TEST_F(UploadTest, ReceivedTextsBecomeClipboardTexts)
{
    startServer();
    const auto texts = collect(server->clipboardText());
    // The three names and contents separate the conditions: a matching name with text is
    // delivered, an ordinary text file is not, and an empty file with a similar name is not
    // either. Nothing is uploaded for the empty one.
    for (const auto &[name, content] : std::vector<std::pair<QByteArray, QByteArray>>{
             {"tembrel-text-1700000000000.txt", "hola!"}, {"notes.txt", "nope"}, {"tembrel-paste-1.txt", ""}}) {
        const Prepared p = prepare(name, content.size());
        if (!content.isEmpty()) {
            EXPECT_EQ(upload(p, content)->status, 200);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !texts->empty(); }, 5s));
    // The expected text is already here; the extra time lets a wrong second one arrive before the
    // list is compared.
    spin(50ms);
    EXPECT_EQ(*texts, std::vector<QString>{QStringLiteral("hola!")});
}

TEST_F(UploadTest, CompressedSessionCompletesOnlyIfStillOpenAfterExtraction)
{
    startServer();
    const auto completed = collect(server->completed());
    holdExtractions();

    const Prepared kept = prepareCompressed("kept.zip");
    auto first = startUpload(kept, 5, "hello");
    ASSERT_TRUE(waitUntil([&] { return gates.size() == 1; }, 5s));
    EXPECT_EQ(archives.front(), stored(QStringLiteral("kept.zip")));
    // While the archive is unpacked the session is finalizing: reported active and never swept.
    EXPECT_EQ(status(kept), "{\"received\":5,\"active\":true}");
    // An hour is twelve times the idle limit, so staying open is due to the finalizing state
    // alone.
    now = now + 3600s;
    server->sweepStaleSessions();
    spin(20ms);
    EXPECT_EQ(server->activeSessions().size(), 1);
    gates.front()->complete();
    const auto keptAnswer = first->read();
    ASSERT_TRUE(keptAnswer);
    EXPECT_EQ(keptAnswer->status, 200);

    const Prepared dropped = prepareCompressed("dropped.zip");
    auto second = startUpload(dropped, 5, "hello");
    ASSERT_TRUE(waitUntil([&] { return gates.size() == 2; }, 5s));
    // The cancel comes before the gate opens, so the extraction itself succeeds but finds its
    // session closed. The answer must then be the cancel and not success.
    runTask(server->cancel(dropped.sessionId));
    gates.back()->complete();
    const auto droppedAnswer = second->read();
    ASSERT_TRUE(droppedAnswer);
    EXPECT_EQ(droppedAnswer->status, 410);
    EXPECT_EQ(droppedAnswer->body, "{\"error\":\"cancelled_by_receiver\",\"reason\":\"cancelled\"}");
    spin(50ms);
    // The spin before this gives a wrong second completion time to show up; the kept session
    // accounts for the single one.
    ASSERT_EQ(completed->size(), 1u);
    EXPECT_EQ(completed->front().sessionId, kept.sessionId);
    EXPECT_EQ(server->history().front().outcome, TransferOutcome::cancelled);
}

// The last upload of a compressed session leaves its place before the archive is unpacked. A retry of that file
// meanwhile (its sender lost the answer) learns how the session ended, never success before the completion.
TEST_F(UploadTest, RetryDuringTheExtractionIsAnsweredWithTheSessionsOutcome)
{
    startServer();
    const auto completed = collect(server->completed());
    holdExtractions();
    const std::string stored = "{\"received\":5,\"sha256\":\"" + sha256Hex("hello") + "\"}";
    // One way for a session to end during its extraction, with the answer that a waiting retry
    // must then get. The completes flag says whether a completion event is due.
    struct Case
    {
        const char *what;
        std::function<void(const Prepared &)> end; // before the extraction is let go
        int status;
        std::string answer;
        bool completes;
    };
    const Case cases[] = {
        {"completed", [](const Prepared &) {}, 200, stored, true},
        {"cancelled here", [&](const Prepared &p) { runTask(server->cancel(p.sessionId)); }, 410,
         R"({"error":"cancelled_by_receiver","reason":"cancelled"})", false},
        {"cancelled by the sender",
         [&](const Prepared &p) {
             EXPECT_EQ(call("POST", "/api/tembrel/v1/cancel?sessionId=" + p.sessionId.toUtf8())->body,
                       R"({"cancelled":true})");
         },
         409, R"({"error":"cancelled_by_sender"})", false},
        // Last: the server does not listen afterwards.
        {"server stopped", [&](const Prepared &) { runTask(server->stop()); }, 410,
         R"({"error":"cancelled_by_receiver","reason":"server_stopped"})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = completed->size();
        // The gates pile up over the rounds, so each round waits for one more than it found.
        const std::size_t held = gates.size();
        const Prepared p = prepareCompressed("retried.zip");
        auto last = startUpload(p, 5, "hello");
        ASSERT_TRUE(waitUntil([&] { return gates.size() == held + 1; }, 5s));
        // The whole file again, then (as after a status poll) only what is missing: nothing.
        auto retry = startUpload(p, 5, "hello");
        // Also stops waiting when the retry has been answered already, so that the next assertion
        // can show that answer at once instead of a bare timeout.
        ASSERT_TRUE(waitUntil([&] { return uploadRunning(p) || retry->socket().bytesAvailable() > 0; }, 5s));
        ASSERT_TRUE(uploadRunning(p)) << "answered before the outcome was known: "
                                      << retry->read().value_or(RawResponse{}).body;
        // All five bytes are stored, so offset 5 with an empty body is a valid resume that has
        // nothing left to send.
        auto later = startUpload(p, 0, "", "&offset=5");
        // The newer retry takes the place of the older one, which is told so; neither learns more yet.
        const std::optional<RawResponse> superseded = retry->read();
        ASSERT_TRUE(superseded);
        EXPECT_EQ(superseded->body, R"({"error":"superseded"})");
        // No answer within 300 ms shows that the retry waits for the outcome, although the file
        // itself is complete.
        EXPECT_FALSE(later->read(false, 300));
        // The session ends first and the gate opens second. In the other order the extraction
        // could complete the session before the cancel or the stop reached it.
        c.end(p);
        gates.back()->complete();
        const std::optional<RawResponse> answer = later->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.answer);
        spin(50ms);
        EXPECT_EQ(completed->size(), before + (c.completes ? 1 : 0));
        if (c.completes) {
            EXPECT_EQ(completed->back().sessionId, p.sessionId);
        }
    }
}

// The send side's archive of a folder arrives as one compressed session and is unpacked into the receive folder
// beside a folder of the same name; the archive and the staging folder are gone afterwards.
TEST_F(UploadTest, CompressedSessionUnpacksIntoTheReceiveFolder)
{
    QTemporaryDir source;
    QDir(source.path()).mkpath(QStringLiteral("Photos"));
    QFile photo(source.path() + QStringLiteral("/Photos/a.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg bytes");
    photo.close();
    const SendFile archive =
        runTask(compressSelection({SendFile{photo.fileName(), QStringLiteral("Photos/a.jpg"), false}}, source.path()))
            ->archive;
    QFile archiveFile(archive.path);
    ASSERT_TRUE(archiveFile.open(QIODevice::ReadOnly));
    const QByteArray zip = archiveFile.readAll();

    startServer();
    // With a folder of that name already there, the archive's Photos has to be unpacked as "Photos
    // (1)" and not merged into it.
    QDir(receiveDir).mkpath(QStringLiteral("Photos"));
    QByteArray body = prepareBody(fileEntry("f", "Tembrel.zip", zip.size()));
    body.chop(1);
    const auto prepared = call("POST", "/api/tembrel/v1/prepare-upload", body + ",\"compressed\":true}");
    ASSERT_EQ(prepared->status, 200);
    const auto parsed = PrepareUploadResponse::fromJson(*json::parse(std::string_view(prepared->body)));
    const Prepared p{parsed.sessionId, *parsed.files.find(QStringLiteral("f"))};
    // The answer comes after the extraction, so the files can be checked straight away without
    // waiting.
    EXPECT_EQ(upload(p, zip)->status, 200);

    QFile unpacked(receiveDir + QStringLiteral("/Photos (1)/a.jpg"));
    ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly));
    EXPECT_EQ(unpacked.readAll(), "jpeg bytes");
    EXPECT_FALSE(QFileInfo::exists(receiveDir + QStringLiteral("/Tembrel.zip")));
    EXPECT_FALSE(QFileInfo::exists(receiveDir + QStringLiteral("/.tembrel-extract-") + p.sessionId));
    EXPECT_TRUE(server->activeSessions().isEmpty());
}

TEST_F(UploadTest, FullDiskAnswersInsufficientStorageAndKeepsWhatIsStored)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString mountPoint = home.path() + QStringLiteral("/small");
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=48m"), QStringLiteral("tmpfs"), mountPoint}) !=
        0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The folder must change before startServer, which hands receiveDir to the server's
    // constructor.
    receiveDir = mountPoint + QStringLiteral("/recv");
    startServer();
    const qint64 size = 10 * 1024 * 1024;
    const Prepared p = prepare("big.bin", size);
    // Another program fills the disk after the space check.
    QFile filler(mountPoint + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // 42 of the 48 MiB go to the filler, which leaves about 6 MiB for a file of 10 MiB. At
    // prepare-upload the volume was still nearly empty, so the announcement was accepted and the
    // lack of space shows up while storing.
    filler.write(QByteArray(42 * 1024 * 1024, 'x'));
    filler.close();
    const auto answer = upload(p, QByteArray(size, 'y'));
    EXPECT_EQ(answer->status, 507);
    EXPECT_EQ(answer->body, "{\"error\":\"insufficient_storage\"}");
    // The other program's file keeps its full size, while the server's own part file is gone.
    EXPECT_EQ(QFileInfo(filler.fileName()).size(), 42 * 1024 * 1024);
    EXPECT_FALSE(QFile::exists(receiveDir + QStringLiteral("/big.bin.part")));
    EXPECT_EQ(server->history().front().outcome, TransferOutcome::failed);
    // The server goes before the unmount, because files it still held open would keep the volume
    // busy. Resetting the pointer makes TearDown skip its own dispose.
    runTask(server->dispose());
    server.reset();
    QProcess::execute(QStringLiteral("umount"), {mountPoint});
}

} // namespace
} // namespace tembrel::test
