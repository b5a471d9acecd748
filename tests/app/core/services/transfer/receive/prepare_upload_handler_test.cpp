#include "server_fixture.h"

#include "core/services/transfer/records/prepare_upload.h"
#include "platform/async/sleep.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace tembrel::test {
namespace {

using PrepareUploadTest = ServerFixture;
using namespace std::chrono_literals;

const QByteArray kPrepare = "/api/tembrel/v1/prepare-upload";

PrepareUploadResponse parseAnswer(const RawResponse &answer)
{
    return PrepareUploadResponse::fromJson(*json::parse(std::string_view(answer.body)));
}

TEST_F(PrepareUploadTest, ChecksComeInTheirOrder)
{
    startServer();
    server->setActivePin(QStringLiteral("1234"));
    const QByteArray one = fileEntry("f1", "a.txt", 5);
    const std::string kNotUtf8 = "{\"error\":\"bad_request\",\"detail\":\"body is not valid UTF-8\"}";
    struct Case
    {
        const char *what;
        QByteArray body;
        QByteArray headers;
        int status;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"not json", "{", "x-tembrel-pin: 1234\r\n", 400, ""},
        {"no info", "{\"files\":{}}", "x-tembrel-pin: 1234\r\n", 400, ""},
        {"empty fingerprint beats a wrong pin", prepareBody(one, ""), "x-tembrel-pin: 9\r\n", 400,
         "{\"error\":\"missing_fingerprint\"}"},
        {"no pin", prepareBody(one), "", 401, "{\"error\":\"pin_required\"}"},
        {"wrong pin", prepareBody(one), "x-tembrel-pin: 1235\r\n", 401, "{\"error\":\"pin_required\"}"},
        {"two pins", prepareBody(one), "x-tembrel-pin: 1234\r\nx-tembrel-pin: 1234\r\n", 401,
         "{\"error\":\"pin_required\"}"},
        {"negative size", prepareBody(fileEntry("f1", "neg.bin", -1) + ',' + fileEntry("f2", "b", -2)),
         "x-tembrel-pin: 1234\r\n", 400, "{\"error\":\"bad_size\",\"detail\":\"neg.bin\"}"},
        {"unsafe path", prepareBody(fileEntry("f1", "x", 1, ",\"relativePath\":\"../..\"")), "x-tembrel-pin: 1234\r\n",
         400, "{\"error\":\"invalid_path\",\"detail\":\"empty or unsafe relativePath: ../..\"}"},
        {"encoded surrogate", prepareBody(fileEntry("f1", "a\xED\xA0\x80.txt", 1)), "x-tembrel-pin: 1234\r\n", 400,
         kNotUtf8},
        {"overlong slash", prepareBody(fileEntry("f1", "a\xC0\xAF.txt", 1)), "x-tembrel-pin: 1234\r\n", 400, kNotUtf8},
        {"cut sequence at the end", prepareBody(one) + "\xE2\x82", "x-tembrel-pin: 1234\r\n", 400, kNotUtf8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = call("POST", kPrepare, c.body, c.headers);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (!c.answer.empty()) {
            EXPECT_EQ(answer->body, c.answer);
        } else {
            EXPECT_EQ(answer->body.rfind("{\"error\":\"bad_request\",\"detail\":", 0), 0u) << answer->body;
        }
    }
    EXPECT_TRUE(server->activeSessions().isEmpty());
    EXPECT_EQ(call("POST", kPrepare, prepareBody(one), "x-tembrel-pin: 1234\r\n")->status, 200);

    // A PIN that is required but could not be read refuses every request, with or without a PIN.
    server->setPinRequiredButUnknown(true);
    EXPECT_EQ(call("POST", kPrepare, prepareBody(one), "x-tembrel-pin: 1234\r\n")->status, 401);
    server->setActivePin(std::nullopt);
    EXPECT_EQ(call("POST", kPrepare, prepareBody(one))->body, "{\"error\":\"pin_required\"}");
}

TEST_F(PrepareUploadTest, AcceptedSessionIsPublishedWithReservedNames)
{
    startServer();
    QDir().mkpath(receiveDir + QStringLiteral("/Photos"));
    QFile old(receiveDir + QStringLiteral("/Photos/old.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFile existing(receiveDir + QStringLiteral("/note.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();

    const auto requests = collect(server->incomingRequests());
    const auto answer =
        call("POST", kPrepare,
             prepareBody(fileEntry("a", "a.jpg", 3, ",\"relativePath\":\"Photos/a.jpg\"") + ',' +
                         fileEntry("b", "b.jpg", 4, ",\"relativePath\":\"Photos/b.jpg\"") + ',' +
                         fileEntry("n", "note.txt", 0) + ',' +
                         fileEntry("d", "Docs", 0, ",\"fileType\":\"application/x-tembrel-directory\"")));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->header("Access-Control-Allow-Origin"), "*");
    const PrepareUploadResponse parsed = parseAnswer(*answer);
    EXPECT_EQ(parsed.files.keys(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("d")}));
    QSet<QString> distinct;
    for (const auto &[id, token] : parsed.files) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(token).hasMatch()) << id.toStdString();
        distinct.insert(token);
    }
    EXPECT_EQ(distinct.size(), parsed.files.size());

    const auto sessions = server->activeSessions();
    ASSERT_EQ(sessions.size(), 1);
    const ReceiveSession &session = *sessions.front();
    EXPECT_EQ(session.sessionId, parsed.sessionId);
    EXPECT_EQ(session.files.find(QStringLiteral("a"))->finalPath, receiveDir + QStringLiteral("/Photos (1)/a.jpg"));
    EXPECT_EQ(session.files.find(QStringLiteral("b"))->finalPath, receiveDir + QStringLiteral("/Photos (1)/b.jpg"));
    EXPECT_TRUE(QDir(receiveDir + QStringLiteral("/Photos (1)")).exists());
    EXPECT_TRUE(QDir(receiveDir + QStringLiteral("/Docs")).exists());
    // The empty file exists at once, under a free name: the file already there is never emptied.
    const IncomingFile &note = *session.files.find(QStringLiteral("n"));
    EXPECT_EQ(note.finalPath, receiveDir + QStringLiteral("/note (1).txt"));
    EXPECT_TRUE(note.done);
    EXPECT_EQ(note.sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_TRUE(QFile::exists(note.finalPath));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep");

    ASSERT_TRUE(waitUntil([&] { return !requests->empty(); }, 5s));
    EXPECT_EQ(requests->front().session->sessionId, parsed.sessionId);
    EXPECT_EQ(requests->front().session->files.keys(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("d")}));
    EXPECT_NE(call("GET", "/api/tembrel/v1/info")->body.find("\"activeSessions\":1}"), std::string::npos);
}

// A long list is read in shares on the workers: the session holds what a read of the whole body gives, and a body
// that is no JSON is refused as a whole read refuses it.
TEST_F(PrepareUploadTest, LongListIsReadAsAWhole)
{
    startServer();
    QByteArray files;
    constexpr int kCount = 1500;
    for (int i = 0; i < kCount; ++i)
        files += fileEntry("f" + QByteArray::number(i), "n" + QByteArray::number(i) + ".bin", i) + ',';
    // A repeated id keeps its first place and takes its last value.
    files += fileEntry("f3", "again.bin", 7);
    const auto answer = call("POST", kPrepare, prepareBody(files));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body.substr(0, 200);
    const auto sessions = server->activeSessions();
    ASSERT_EQ(sessions.size(), 1);
    const ReceiveSession &session = *sessions.front();
    ASSERT_EQ(session.files.size(), kCount);
    EXPECT_EQ(session.files.keys().mid(0, 4),
              (QStringList{QStringLiteral("f0"), QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")}));
    EXPECT_EQ(session.files.keys().back(), QStringLiteral("f%1").arg(kCount - 1));
    EXPECT_EQ(session.files.find(QStringLiteral("f3"))->file.fileName, QStringLiteral("again.bin"));
    EXPECT_EQ(session.files.find(QStringLiteral("f1000"))->file.size, 1000);

    std::string expected;
    try {
        PrepareUploadRequest::fromRaw(prepareBody(files + ','));
    } catch (const std::exception &error) {
        expected = error.what();
    }
    ASSERT_FALSE(expected.empty());
    const auto refused = call("POST", kPrepare, prepareBody(files + ','));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(*json::parse(std::string_view(refused->body)), (Json{{"error", "bad_request"}, {"detail", expected}}));
}

TEST_F(PrepareUploadTest, SessionWithNothingToUploadCompletesAfterTheAnswer)
{
    startServer();
    const auto completed = collect(server->completed());
    const auto answer = call(
        "POST", kPrepare, prepareBody(fileEntry("d", "Album", 0, ",\"fileType\":\"application/x-tembrel-directory\"")));
    ASSERT_EQ(answer->status, 200);
    EXPECT_TRUE(server->activeSessions().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !completed->empty(); }, 5s));
    EXPECT_EQ(completed->front().sessionId, parseAnswer(*answer).sessionId);
    ASSERT_EQ(server->history().size(), 1);
    EXPECT_EQ(server->history().front().outcome, TransferOutcome::completed);
}

TEST_F(PrepareUploadTest, ConsentWithinTheFastPathAnswersNormally)
{
    startServer();
    server->setConsentHandler([](std::shared_ptr<ReceiveSession>) -> QCoro::Task<bool> { co_return false; });
    const auto requests = collect(server->incomingRequests());
    const auto answer = call("POST", kPrepare, prepareBody(fileEntry("f", "a.txt", 5)));
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(answer->body, "{\"error\":\"rejected\"}");
    EXPECT_EQ(answer->header("Access-Control-Allow-Origin"), "*");
    spin(50ms);
    EXPECT_TRUE(requests->empty());
    EXPECT_TRUE(server->activeSessions().isEmpty());
    EXPECT_FALSE(QFile::exists(receiveDir + QStringLiteral("/a.txt")));
    // The reservation is gone with the refusal: the next session gets the plain name.
    server->setConsentHandler({});
    ASSERT_EQ(call("POST", kPrepare, prepareBody(fileEntry("f", "a.txt", 5)))->status, 200);
    EXPECT_EQ(server->activeSessions().front()->files.find(QStringLiteral("f"))->finalPath,
              receiveDir + QStringLiteral("/a.txt"));
}

TEST_F(PrepareUploadTest, SlowConsentIsAnsweredRawOnTheHeldConnection)
{
    ReceiveServerTimings timings;
    timings.consentFastPath = 100ms;
    startServer(timings);
    std::shared_ptr<ReceiveSession> asked;
    bool verdict = true;
    server->setConsentHandler([&](std::shared_ptr<ReceiveSession> session) -> QCoro::Task<bool> {
        asked = session;
        QCoro::Task<bool> sleeping = sleepFor(300ms); // the consent queue's time-out, shortened
        co_await std::move(sleeping);
        co_return verdict;
    });
    const QByteArray body = prepareBody(fileEntry("f", "a.txt", 5));
    const QByteArray request = "POST " + kPrepare +
                               " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(body.size()) +
                               "\r\n\r\n" + body;

    verdict = false;
    EXPECT_EQ(exchange(request), "HTTP/1.1 403 Forbidden\r\ncontent-type: application/json; charset=utf-8\r\n"
                                 "content-length: 20\r\nconnection: close\r\n\r\n{\"error\":\"rejected\"}");
    EXPECT_TRUE(server->activeSessions().isEmpty());
    EXPECT_TRUE(QDir(receiveDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    verdict = true;
    const QByteArray accepted = exchange(request);
    EXPECT_TRUE(accepted.startsWith("HTTP/1.1 200 OK\r\ncontent-type: application/json; charset=utf-8\r\n"
                                    "content-length: "))
        << accepted.constData();
    EXPECT_TRUE(accepted.contains("\r\nconnection: close\r\n\r\n{\"sessionId\":\""));
    EXPECT_FALSE(accepted.contains("Access-Control"));
    EXPECT_EQ(server->activeSessions().size(), 1);
}

// Whether the sender closes while the server still holds its connection (within the fast path) or after the server
// took it over, the request is withdrawn at once.
TEST_F(PrepareUploadTest, SenderWhoGivesUpWithdrawsTheRequest)
{
    ReceiveServerTimings timings;
    timings.consentFastPath = 300ms;
    startServer(timings);
    std::shared_ptr<ReceiveSession> asked;
    bool answered = false;
    server->setConsentHandler([&](std::shared_ptr<ReceiveSession> session) -> QCoro::Task<bool> {
        asked = session;
        co_await session->withdrawn();
        answered = true;
        co_return false;
    });
    const auto requests = collect(server->incomingRequests());
    for (const auto closeAfter : {0ms, 450ms}) {
        SCOPED_TRACE(closeAfter.count());
        asked = nullptr;
        answered = false;
        {
            RawHttpClient client(port, false);
            const QByteArray body = prepareBody(fileEntry("f", "a.txt", 5));
            client.send("POST " + kPrepare + " HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
            ASSERT_TRUE(waitUntil([&] { return asked != nullptr; }, 5s));
            spin(closeAfter);
            EXPECT_FALSE(asked->isWithdrawn());
        }
        ASSERT_TRUE(waitUntil([&] { return answered; }, 5s));
        EXPECT_TRUE(asked->isWithdrawn());
        spin(50ms);
        EXPECT_TRUE(requests->empty());
        EXPECT_TRUE(server->activeSessions().isEmpty());
    }
}

TEST_F(PrepareUploadTest, StopDuringConsentWithdrawsTheRequest)
{
    startServer();
    std::shared_ptr<ReceiveSession> asked;
    server->setConsentHandler([&](std::shared_ptr<ReceiveSession> session) -> QCoro::Task<bool> {
        asked = session;
        co_await session->withdrawn(); // as the consent queue does: a withdrawn question is answered no
        co_return true;
    });
    RawHttpClient client(port, false);
    const QByteArray body = prepareBody(fileEntry("f", "a.txt", 5));
    client.send("POST " + kPrepare + " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\n\r\n" + body);
    ASSERT_TRUE(waitUntil([&] { return asked != nullptr; }, 5s));
    spin(400ms); // past the fast path: the connection is held
    runTask(server->stop());
    client.waitClosed(5000);
    EXPECT_TRUE(asked->isWithdrawn());
    EXPECT_TRUE(client.takeReceived().endsWith("\r\nconnection: close\r\n\r\n{\"error\":\"withdrawn\"}"));
}

TEST_F(PrepareUploadTest, TotalAboveTheFreeSpaceIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString mountPoint = home.path() + QStringLiteral("/small");
    QDir().mkpath(mountPoint);
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mountPoint}) !=
        0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    receiveDir = mountPoint + QStringLiteral("/recv");
    startServer();
    const auto answer = call("POST", kPrepare, prepareBody(fileEntry("f", "big.bin", 1)));
    EXPECT_EQ(answer->status, 507);
    EXPECT_EQ(answer->body.rfind("{\"error\":\"insufficient_storage\",\"required\":1,\"available\":", 0), 0u)
        << answer->body;
    // Nothing to store asks for no space.
    EXPECT_EQ(call("POST", kPrepare, prepareBody(fileEntry("f", "empty.bin", 0)))->status, 200);
    runTask(server->dispose());
    server.reset();
    QProcess::execute(QStringLiteral("umount"), {mountPoint});
}

} // namespace
} // namespace tembrel::test
