// A server destroyed while one of its handlers waits: at every place where a peer or browser handler waits, the
// handler comes back to a server that is gone, ends without touching it, and lets go of the session tables.
#include "core/services/transfer/receive/receive_sessions.h"
#include "core/services/transfer/web/web_receiver_routes.h"
#include "platform/async/background_lane.h"
#include "tests/app/core/services/transfer/receive/server_fixture.h"
#include "tests/support/worker_pool_hold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <functional>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kApi = "/api/tembrel/v1/";

// What a case leaves waiting: the connections it keeps open and how the wait may end once the server is gone.
struct Waiting
{
    // Dropping a client closes its connection, which could end the handler's wait by itself. They
    // are kept here so that the server goes first.
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    // Does nothing by default, for waits that end without outside help once the server is
    // destroyed.
    std::function<void()> release = [] {};
};

// Adds to the server fixture the browser routes and the small steps the cases use to bring a
// handler to a chosen wait and to see that it got there.
class ServerDestroyedTest : public ServerFixture
{
protected:
    void startWithWeb()
    {
        ReceiveServerTimings timings;
        // Short, so that a consent question soon leaves the fast path and its request moves on to
        // the held connection.
        timings.consentFastPath = 10ms;
        startServer(timings);
        WebReceiverConfig config;
        config.assetsDir = home.path() + QStringLiteral("/assets");
        config.pinFailureDelayStep = 200ms;
        installWebReceiverRoutes(*server, config);
        server->setWebReceiverEnabled(true);
    }

    // A request sent whole or in part (the head announces `length` body bytes), kept open.
    std::unique_ptr<RawHttpClient> send(const QByteArray &method, const QByteArray &target, qint64 length,
                                        const QByteArray &body)
    {
        // The length announced and the body sent may differ. Announcing 200 bytes and sending 8
        // leaves the handler waiting for 192 that never come.
        auto client = std::make_unique<RawHttpClient>(port, false);
        EXPECT_TRUE(client->connected());
        client->send(method + ' ' + target + " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(length) +
                     "\r\n\r\n" + body);
        return client;
    }

    // The table holds an upload under its session and file id while its handler runs, so this
    // tells that a request has got past its head. It expects the file id to be f.
    bool peerUploadRunning(const Prepared &p) const
    {
        return server->sessions()->peerUploadTable().contains(peerUploadKey(p.sessionId, QStringLiteral("f")));
    }

    // QFileInfo gives 0 for a file that does not exist, so 0 means empty or not created yet.
    qint64 partLength(const QString &path) const { return QFileInfo(receiveDir + u'/' + path).size(); }

    // Creates the directory first, since the loop removes it before each case and the server may
    // not have made it again yet.
    void writeFile(const QString &name, const QByteArray &bytes = {})
    {
        QDir().mkpath(receiveDir);
        QFile file(receiveDir + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Here total is the size of the whole file, while the slice's own length goes into
    // Content-Length. The id and name are not escaped, so they must be plain query characters.
    QByteArray chunkTarget(const QByteArray &id, qint64 offset, qint64 total, const QByteArray &name)
    {
        return kApi + "web-upload-chunk?uploadId=" + id + "&offset=" + QByteArray::number(offset) +
               "&total=" + QByteArray::number(total) + "&name=" + name;
    }
};

// The reach function must return only when the handler is at its wait, with the clients and the
// release that belong to it. The name appears in the trace of a failing case.
struct SuspensionCase
{
    const char *where;
    std::function<Waiting(WorkerPoolHold &)> reach;
};

TEST_F(ServerDestroyedTest, EveryHandlerWaitSurvivesTheServer)
{
    // Built once for the whole test. The functions capture the fixture and not a server, so each
    // uses the server that the loop has just started.
    const std::vector<SuspensionCase> cases = {
        {"prepare-upload reading its body",
         [this](WorkerPoolHold &) {
             Waiting w;
             w.clients.push_back(send("POST", kApi + "prepare-upload", 200, "{\"info\":"));
             runUntilIdle();
             return w;
         }},
        {"prepare-upload surveying the names on a worker",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             // Held before the request goes out, otherwise the survey could be over before the
             // server is destroyed. The body is sent whole, so the worker is all the handler waits
             // for.
             workers.holdAll();
             const QByteArray body = prepareBody(fileEntry("f", "survey.bin", 3));
             w.clients.push_back(send("POST", kApi + "prepare-upload", body.size(), body));
             runUntilIdle();
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"prepare-upload waiting for consent on the held connection",
         [this](WorkerPoolHold &) {
             Waiting w;
             // Shared, because the consent handler and the release function both use it after this
             // function has returned.
             auto decision = std::make_shared<Completer<bool>>();
             auto asked = std::make_shared<bool>(false);
             // The captures live in the lambda object, not in the coroutine's frame. Nothing
             // captured is read after the wait, when the server that stored the handler is gone.
             server->setConsentHandler([decision, asked](std::shared_ptr<ReceiveSession>) -> QCoro::Task<bool> {
                 *asked = true;
                 co_return co_await decision->future();
             });
             const QByteArray body = prepareBody(fileEntry("f", "consent.bin", 3));
             w.clients.push_back(send("POST", kApi + "prepare-upload", body.size(), body));
             EXPECT_TRUE(waitUntil([&] { return *asked; }));
             spin(50ms); // past the fast path: the connection is held
             // The answer is a yes, so the handler resumes on the path that would go on with the
             // transfer, and has to notice that there is no server for it.
             w.release = [decision] { decision->complete(true); };
             return w;
         }},
        {"register reading its body",
         [this](WorkerPoolHold &) {
             Waiting w;
             w.clients.push_back(send("POST", kApi + "register", 100, "{\"alias\""));
             runUntilIdle();
             return w;
         }},
        {"upload reading its body",
         [this](WorkerPoolHold &) {
             Waiting w;
             const Prepared p = prepare("body.bin", 10);
             w.clients.push_back(startUpload(p, 10, "0123"));
             // Four stored bytes out of ten show that the handler has taken all that was sent and
             // now waits for the rest.
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral("body.bin.part")) == 4; }));
             return w;
         }},
        {"upload paused before its next piece",
         [this](WorkerPoolHold &) {
             Waiting w;
             const Prepared p = prepare("paused.bin", 10);
             // Paused before the upload starts, so the handler stops ahead of its first piece. The
             // empty part file below tells this wait from one for more body bytes.
             server->pause(p.sessionId);
             w.clients.push_back(startUpload(p, 10, "0123"));
             EXPECT_TRUE(waitUntil([&] { return peerUploadRunning(p); }));
             runUntilIdle();
             EXPECT_EQ(partLength(QStringLiteral("paused.bin.part")), 0);
             return w;
         }},
        {"upload taking the next name when a foreign part file is in the way",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             const Prepared p = prepare("foreign.bin", 4);
             // Created after prepare() has settled on the name, so the upload finds its part name
             // taken. The workers are held only after that, because preparing needs a worker
             // itself.
             writeFile(QStringLiteral("foreign.bin.part"));
             workers.holdAll();
             w.clients.push_back(startUpload(p, 4, "abcd"));
             EXPECT_TRUE(waitUntil([&] { return peerUploadRunning(p); }));
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"upload re-hashing its stored bytes, and a newer one waiting for it to end",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             const Prepared p = prepare("resume.bin", 10);
             {
                 // Leaving this scope closes the connection with 4 of 10 bytes stored, which gives
                 // the next upload something to resume.
                 const auto dropped = startUpload(p, 10, "0123");
                 EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral("resume.bin.part")) == 4; }));
             }
             // The server must have seen the first upload end. While it still counted as active,
             // the next one would replace it instead of simply resuming.
             EXPECT_TRUE(waitUntil([&] {
                 return call("GET", kApi + "upload-status" + query(p))->body == "{\"received\":4,\"active\":false}";
             }));
             workers.holdAll();
             // Resumes at offset 4 with the 6 bytes that remain. Hashing the 4 stored bytes again
             // needs a worker, and these are held.
             w.clients.push_back(startUpload(p, 6, "45", "&offset=4"));
             EXPECT_TRUE(waitUntil([&] { return peerUploadRunning(p); }));
             // Replaces the upload above, whose client is told so at once although its handler is
             // still stuck on the worker. Two handlers now wait: the old one for its hash and the
             // new one for the old one's end.
             w.clients.push_back(startUpload(p, 6, "45", "&offset=4"));
             const std::optional<RawResponse> cut = w.clients.front()->read();
             EXPECT_TRUE(cut && cut->body == "{\"error\":\"superseded\"}");
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"upload taking the next final name when one appeared meanwhile",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             const Prepared p = prepare("rename.bin", 4);
             // Takes the final name after prepare() has chosen it, so the finished upload must
             // look for another one, which needs a held worker.
             writeFile(QStringLiteral("rename.bin"));
             workers.holdAll();
             // In two parts, so that the body goes to the part file as it comes.
             w.clients.push_back(startUpload(p, 4, "ab"));
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral("rename.bin.part")) == 2; }));
             w.clients.back()->send("cd");
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral("rename.bin.part")) == 4; }));
             runUntilIdle();
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"upload storing a small file whole on the file lane",
         [this](WorkerPoolHold &) {
             Waiting w;
             const Prepared p = prepare("whole.bin", 4);
             // A job of our own holds the lane, so the upload's store waits behind it.
             auto gate = std::make_shared<QSemaphore>();
             // Queued ahead of the upload. The lane stays blocked until the gate is released, so
             // the release must run or later jobs on it would wait too.
             BackgroundLane::files().run([gate] { gate->acquire(); });
             w.clients.push_back(startUpload(p, 4, "abcd"));
             EXPECT_TRUE(waitUntil([&] { return peerUploadRunning(p); }));
             runUntilIdle();
             // No part file shows that the four bytes were not written piece by piece but are
             // waiting in the lane as one job.
             EXPECT_FALSE(QFile::exists(receiveDir + QStringLiteral("/whole.bin.part")));
             w.release = [gate] { gate->release(); };
             return w;
         }},
        {"upload unpacking a compressed session, and a retry waiting for the session's outcome",
         [this](WorkerPoolHold &) {
             Waiting w;
             auto unpacked = std::make_shared<Completer<>>();
             auto started = std::make_shared<bool>(false);
             server->setArchiveExtractor(
                 [unpacked, started](QString, std::shared_ptr<ReceiveSession>) -> QCoro::Task<> {
                     *started = true;
                     co_await unpacked->future();
                 });
             // Cuts off the closing brace so that one more field can be added before the object is
             // closed again.
             const QByteArray body = prepareBody(fileEntry("f", "archive.zip", 4)).chopped(1) + ",\"compressed\":true}";
             const std::optional<RawResponse> prepared = call("POST", kApi + "prepare-upload", body);
             const auto parsed = PrepareUploadResponse::fromJson(*json::parse(std::string_view(prepared->body)));
             const Prepared p{parsed.sessionId, *parsed.files.find(QStringLiteral("f"))};
             w.clients.push_back(startUpload(p, 4, "PK.."));
             EXPECT_TRUE(waitUntil([&] { return *started; }));
             // Offset 4 of a 4-byte file leaves nothing to send: the retry only wants the outcome,
             // which the unpacking has not given yet.
             w.clients.push_back(startUpload(p, 0, "", "&offset=4"));
             EXPECT_TRUE(waitUntil([&] { return peerUploadRunning(p); }));
             w.release = [unpacked] { unpacked->complete(); };
             return w;
         }},
        {"browser route answering a wrong PIN late",
         [this](WorkerPoolHold &) {
             Waiting w;
             server->setActivePin(QStringLiteral("1234"));
             // These three are answered in full. The fourth goes out without its reply being read,
             // so its handler is still in the delay when the server goes.
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(call("GET", kApi + "web-upload-status?uploadId=a&pin=0")->status, 401);
             w.clients.push_back(send("GET", kApi + "web-upload-status?uploadId=a&pin=0", 0, {}));
             runUntilIdle();
             return w;
         }},
        {"one-shot browser upload reserving its name on a worker",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             workers.holdAll();
             w.clients.push_back(send("POST", kApi + "web-upload?name=oneshot.txt", 4, "abcd"));
             runUntilIdle();
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"one-shot browser upload reading its body",
         [this](WorkerPoolHold &) {
             Waiting w;
             w.clients.push_back(send("POST", kApi + "web-upload?name=partial.txt", 10, "abcd"));
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral("partial.txt.part")) == 4; }));
             return w;
         }},
        {"one-shot browser upload taking the next final name when one appeared meanwhile",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             workers.holdAll();
             w.clients.push_back(send("POST", kApi + "web-upload?name=moved.txt", 4, "ab"));
             runUntilIdle();
             // One job passes and the next stays held, which lets the upload get its name and
             // start writing but not finish.
             workers.passOne(); // the reservation of "moved.txt"
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral("moved.txt.part")) == 2; }));
             // Placed after the name was reserved, so the conflict shows up only when the finished
             // part is to be moved. The part file seen below confirms that the move has not
             // happened.
             writeFile(QStringLiteral("moved.txt"));
             w.clients.back()->send("cd");
             runUntilIdle();
             EXPECT_TRUE(QFile::exists(receiveDir + QStringLiteral("/moved.txt.part")));
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"browser slice reading its body",
         [this](WorkerPoolHold &) {
             Waiting w;
             w.clients.push_back(send("POST", chunkTarget("slice", 0, 10, "slice.txt"), 10, "abcd"));
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral(".tembrel-web-parts/slice.part")) == 4; }));
             return w;
         }},
        {"last browser slice reserving the final name, and a newer slice waiting for it to end",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             workers.holdAll();
             // Offset 0 plus 4 bytes reaches the total of 4, so this slice completes the file and
             // goes on to reserve its final name.
             w.clients.push_back(send("POST", chunkTarget("last", 0, 4, "last.txt"), 4, "abcd"));
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral(".tembrel-web-parts/last.part")) == 4; }));
             runUntilIdle();
             // The same upload id makes this slice replace the first, but it must wait until that
             // handler has let go of the part file.
             w.clients.push_back(send("POST", chunkTarget("last", 4, 8, "last.txt"), 4, "efgh"));
             const std::optional<RawResponse> cut = w.clients.front()->read();
             EXPECT_TRUE(cut && cut->body == "{\"error\":\"superseded\"}");
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"last browser slice copying its part from another volume on a worker",
         [this](WorkerPoolHold &workers) {
             Waiting w;
             // Returns an empty case, for which the loop still destroys an idle server and checks
             // that its tables go.
             if (!webPartsOnAnotherVolume())
                 return w; // no second volume at hand: nothing waits
             workers.holdAll();
             w.clients.push_back(send("POST", chunkTarget("far", 0, 4, "far.txt"), 4, "abcd"));
             EXPECT_TRUE(waitUntil([&] { return partLength(QStringLiteral(".tembrel-web-parts/far.part")) == 4; }));
             runUntilIdle();
             workers.passOne(); // the look at the final name
             // The reservation shows that the first job is done, so the worker that is still held
             // is the one for the copy.
             EXPECT_TRUE(waitUntil([&] {
                 return server->sessions()->reservations().isReserved(receiveDir + QStringLiteral("/far.txt"));
             }));
             runUntilIdle();
             w.release = [&workers] { workers.release(); };
             return w;
         }},
        {"browser download writing to a reader that does not read",
         [this](WorkerPoolHold &) {
             Waiting w;
             writeFile(QStringLiteral("big.bin"), QByteArray(32 * 1024 * 1024, 'x'));
             auto client = send("GET", kApi + "web-download?path=big.bin", 0, {});
             // Set before the event loop runs, so the client takes in 64 KiB of the 32 MiB at most
             // and the server's writes back up.
             client->socket().setReadBufferSize(64 * 1024);
             w.clients.push_back(std::move(client));
             runUntilIdle();
             return w;
         }},
    };

    for (const SuspensionCase &c : cases) {
        SCOPED_TRACE(c.where);
        // Cases share one directory, so files left by an earlier one could take the names that a
        // later one relies on.
        QDir(receiveDir).removeRecursively();
        startWithWeb();
        // Declared before the waiting state, whose release function may refer to it, and so
        // destroyed after it.
        WorkerPoolHold workers(false);
        Waiting waiting = c.reach(workers);
        // Weak on purpose: a strong pointer here would keep the tables alive and the wait below
        // could not succeed.
        const std::weak_ptr<ReceiveSessions> tables = server->sessions();
        // The server must go before the release, so that each handler wakes up with it already
        // gone. The other way round, the handler could finish normally and the case would show
        // nothing.
        server.reset();
        waiting.release();
        // Each handler holds the tables until it has ended.
        EXPECT_TRUE(waitUntil([&] { return tables.expired(); }));
        workers.release();
        // Connections are closed only after the tables have gone, so a disconnect cannot be what
        // ended the handlers.
        waiting.clients.clear();
        runUntilIdle();
    }
}

} // namespace
} // namespace tembrel::test
