#include "platform/http/http_server.h"

#include "tests/platform/http/raw_http_client.h"
#include "tests/platform/http/server_test.h"
#include "tests/platform/http/test_certificate.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kJson = "application/json; charset=utf-8";

QByteArray get(const QByteArray &target, const QByteArray &method = "GET")
{
    return method + " " + target + " HTTP/1.1\r\nHost: t\r\n\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *data = bytes.data();
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 4096) & 0xff);
    return bytes;
}

// Answers "<method> <path> <q> <body>", with the peer's address in X-Remote.
QCoro::Task<> echo(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QByteArray received;
    for (;;) {
        BodyChunk chunk = co_await body.readChunk();
        if (!chunk.isData())
            break;
        received += chunk.data;
    }
    response.setHeader("X-Remote", request.remoteAddress().toUtf8());
    response.send(200, "text/plain",
                  request.method().toUtf8() + ' ' + request.path().toUtf8() + ' ' +
                      request.query(QStringLiteral("q")).value_or(QStringLiteral("-")).toUtf8() + ' ' + received);
}

class HttpServerTest : public ServerTest<testing::TestWithParam<bool>>
{
protected:
    bool tls() const { return GetParam(); }

    void start(HttpHandler handler, HttpServerLimits limits = {})
    {
        server = std::make_unique<HttpServer>(std::move(handler), limits);
        const auto error = server->listen(0, tls() ? std::optional(testCredentials()) : std::nullopt, kLoopback);
        ASSERT_FALSE(error.has_value()) << error->toStdString();
        ASSERT_NE(server->port(), 0);
        ASSERT_EQ(server->address(), u"127.0.0.1");
    }

    std::unique_ptr<RawHttpClient> connect()
    {
        auto client = std::make_unique<RawHttpClient>(server->port(), tls());
        EXPECT_TRUE(client->connected());
        return client;
    }
};

TEST_P(HttpServerTest, ServesKeepAliveAndPipelinedRequestsInOrder)
{
    start(echo);
    auto client = connect();
    client->send(get("/one?q=a+b") + get("/two?q=%41") + post("/three", "xyz"));
    const auto one = client->read();
    const auto two = client->read();
    const auto three = client->read();
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(one->body, "GET /one a b ");
    EXPECT_EQ(two->body, "GET /two A ");
    EXPECT_EQ(three->body, "POST /three - xyz");
    EXPECT_TRUE(three->keepAlive);
    EXPECT_EQ(one->header("X-Remote"), "127.0.0.1");

    spin(50ms);
    client->send(get("/later"));
    const auto later = client->read();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->body, "GET /later - ");
    EXPECT_EQ(server->connectionCount(), 1);
}

TEST_P(HttpServerTest, StreamsChunkedBodiesBothWays)
{
    start([](HttpRequest request, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        if (request.path() == u"/echo")
            co_return co_await echo(request, body, response);
        co_await response.write("ab");
        co_await response.write("cd");
    });
    auto client = connect();
    client->send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\nWiki\r\n");
    spin(30ms);
    client->send("5\r\npedia\r\n0\r\n\r\n");
    const auto echoed = client->read();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, "POST /echo - Wikipedia");

    client->send(get("/stream"));
    const auto streamed = client->read();
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(streamed->body, "abcd");
    EXPECT_TRUE(streamed->keepAlive);
}

// An answer given before the body is read: a short rest is read and dropped (the connection stays), a long one
// closes the connection after the answer, which still arrives whole.
TEST_P(HttpServerTest, EarlyAnswerNeverLetsTheBodyBeReadAsARequest)
{
    start([](HttpRequest request, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        if (request.path() == u"/upload") {
            response.send(413, kJson, R"({"error":"size_exceeded"})");
            co_return;
        }
        co_await echo(request, body, response);
    });

    auto small = connect();
    small->send(post("/upload", get("/smuggled")) + get("/after"));
    const auto refused = small->read();
    const auto after = small->read();
    ASSERT_TRUE(refused && after);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(refused->keepAlive);
    EXPECT_EQ(after->body, "GET /after - ");

    auto large = connect();
    large->send("POST /upload HTTP/1.1\r\nHost: t\r\nContent-Length: 67108864\r\n\r\n" + pattern(4 << 20));
    const auto tooLarge = large->read();
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    EXPECT_EQ(tooLarge->body, R"({"error":"size_exceeded"})");
    EXPECT_FALSE(tooLarge->keepAlive);
    EXPECT_TRUE(large->waitClosed());

    auto next = connect();
    next->send(get("/good"));
    const auto good = next->read();
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
}

TEST_P(HttpServerTest, CutAnswersClosesAndWakesThePendingRead)
{
    std::optional<HttpResponse> held;
    std::optional<BodyChunk> secondRead;
    bool waiting = false;
    start([&](HttpRequest, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        held = response;
        const BodyChunk first = co_await body.readChunk();
        EXPECT_TRUE(first.isData());
        waiting = true;
        secondRead = co_await body.readChunk();
        response.send(500, kJson, "{}"); // the cut answer stands; this one goes nowhere
    });
    auto client = connect();
    client->send("POST /slow HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\n0123456789");
    ASSERT_TRUE(waitUntil([&] { return waiting; }, 5s));
    spin(50ms);
    ASSERT_FALSE(secondRead.has_value());

    // Nothing else would wake the read: the client sends no more and a running handler has no time-out.
    held->cut(409, kJson, R"({"error":"superseded"})");
    ASSERT_TRUE(waitUntil([&] { return secondRead.has_value(); }, 5s));
    EXPECT_TRUE(secondRead->isFailed());
    EXPECT_EQ(secondRead->failure, BodyFailure::Cut);

    const auto answer = client->read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 409);
    EXPECT_EQ(answer->body, R"({"error":"superseded"})");
    EXPECT_FALSE(answer->keepAlive);
    EXPECT_TRUE(client->waitClosed());
}

TEST_P(HttpServerTest, DetachedConnectionOutlivesAForcedStop)
{
    std::vector<std::unique_ptr<HttpDetachedConnection>> held;
    start([&](HttpRequest, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        co_await body.readAll(1024);
        held.push_back(response.detach());
        EXPECT_FALSE(response.detach());
        response.send(200, kJson, "{}"); // handed over: this does nothing
    });
    auto answered = connect();
    auto leaving = connect();
    answered->send(post("/prepare", "{}"));
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }, 5s));
    leaving->send(post("/prepare", "{}"));
    ASSERT_TRUE(waitUntil([&] { return held.size() == 2; }, 5s));
    ASSERT_TRUE(held[0] && held[1]);

    server->stop();
    spin(100ms);
    ASSERT_TRUE(held[0]->isOpen());
    EXPECT_TRUE(answered->takeReceived().isEmpty());

    held[0]->write("HTTP/1.1 200 OK\r\ncontent-type: application/json; charset=utf-8\r\ncontent-length: 11\r\n"
                   "connection: close\r\n\r\n{\"ok\":true}");
    EXPECT_TRUE(runTask(held[0]->flush()));
    held[0]->close();
    const auto reply = answered->read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "{\"ok\":true}");
    EXPECT_TRUE(answered->waitClosed());

    QSignalSpy peerClosed(held[1].get(), &HttpDetachedConnection::peerClosed);
    leaving->socket().disconnectFromHost();
    EXPECT_TRUE(peerClosed.wait(5000));
    EXPECT_FALSE(held[1]->isOpen());
}

TEST_P(HttpServerTest, ThrowingHandlerGets500AndTheNextRequestWorks)
{
    start([](HttpRequest request, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        if (request.path() == u"/throw")
            throw std::runtime_error("broke \"here\"");
        if (request.path() == u"/throw-late") {
            response.setContentLength(10);
            co_await response.write("part");
            throw std::runtime_error("broke later");
        }
        co_await echo(request, body, response);
    });
    auto client = connect();
    testing::internal::CaptureStdout();
    client->send(get("/throw?pin=1234"));
    const auto failed = client->read();
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("handler error for GET /throw: broke"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("1234"), std::string::npos) << logged;
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->body, R"({"error":"broke \"here\""})");
    EXPECT_EQ(failed->header("Content-Type"), kJson);

    client->send(get("/fine"));
    const auto fine = client->read();
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->body, "GET /fine - ");

    client->send(get("/throw-late"));
    EXPECT_FALSE(client->read()); // the body is cut: the connection closes before its ten bytes
    EXPECT_TRUE(client->waitClosed());

    auto again = connect();
    again->send(get("/fine"));
    ASSERT_TRUE(again->read());
}

TEST_P(HttpServerTest, BodyEndedByItsFramingIsTellableFromALostOrBrokenOne)
{
    std::vector<BodyChunk> endings;
    start([&](HttpRequest, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        for (;;) {
            BodyChunk chunk = co_await body.readChunk();
            if (!chunk.isData()) {
                endings.push_back(chunk);
                break;
            }
        }
        response.send(200, "text/plain", "done");
    });
    auto whole = connect();
    whole->send(post("/a", "12345"));
    ASSERT_TRUE(whole->read());

    auto lost = connect();
    lost->send("POST /b HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n12345");
    spin(50ms);
    lost->socket().abort();

    auto broken = connect();
    broken->send("POST /c HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\n");
    ASSERT_TRUE(waitUntil([&] { return endings.size() == 3; }, 5s));
    EXPECT_TRUE(endings[0].isEnd());
    EXPECT_TRUE(endings[1].isFailed());
    EXPECT_EQ(endings[1].failure, BodyFailure::ConnectionLost);
    EXPECT_TRUE(endings[2].isFailed());
    EXPECT_EQ(endings[2].failure, BodyFailure::Malformed);
    const auto answer = broken->read();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->keepAlive);
}

// A handler that does not read holds the sender: the server keeps a bounded number of body bytes, the rest waits
// with the sender, and the body then arrives whole.
TEST_P(HttpServerTest, HandlerThatStopsReadingHoldsTheSenderWithBoundedBuffering)
{
    constexpr qint64 kBodySize = 32 << 20;
    constexpr qint64 kHeld = 256 << 10;
    bool release = false;
    bool started = false;
    HttpServerLimits limits;
    limits.maxBufferedBodyBytes = kHeld;
    start(
        [&](HttpRequest, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
            started = true;
            while (!release)
                co_await QCoro::sleepFor(10ms);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 received = 0;
            for (;;) {
                const BodyChunk chunk = co_await body.readChunk();
                if (!chunk.isData()) {
                    EXPECT_TRUE(chunk.isEnd());
                    break;
                }
                received += chunk.data.size();
                hash.addData(chunk.data);
            }
            response.send(200, "text/plain", QByteArray::number(received) + ' ' + hash.result().toHex());
        },
        limits);
    const QByteArray body = pattern(kBodySize);
    auto client = connect();
    client->send("POST /slow HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(kBodySize) + "\r\n\r\n");
    client->send(body);
    ASSERT_TRUE(waitUntil([&] { return started && server->bufferedBytes() >= kHeld; }, 10s));
    spin(500ms);

    // What the server holds: its own buffer, one read step beyond it, and the socket's bounded read buffers.
    const qint64 socketBuffers = (tls() ? 2 : 1) * kSocketReadBufferBytes;
    EXPECT_LE(server->bufferedBytes(), kHeld + kSocketReadStepBytes + socketBuffers + (64 << 10));
    const auto &socket = client->socket();
    qint64 unsent = socket.bytesToWrite();
    if (const auto *tlsSocket = qobject_cast<const QSslSocket *>(&socket))
        unsent += tlsSocket->encryptedBytesToWrite();
    EXPECT_GT(unsent, kBodySize / 2);

    release = true;
    const auto answer = client->read(false, 60000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, QByteArray::number(kBodySize).toStdString() + ' ' +
                                QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().toStdString());
}

TEST_P(HttpServerTest, StreamedAnswerIsPacedByTheSocket)
{
    constexpr qint64 kPiece = 1 << 20;
    constexpr int kPieces = 32;
    int written = 0;
    start([&](HttpRequest, HttpBodyReader, HttpResponse response) -> QCoro::Task<> {
        response.setContentLength(kPiece * kPieces);
        const QByteArray piece = pattern(kPiece);
        for (written = 0; written < kPieces && response.isOpen(); ++written)
            co_await response.write(piece);
    });
    auto client = connect();
    client->socket().setReadBufferSize(64 << 10);
    client->send(get("/download"));
    spin(500ms);
    EXPECT_LT(written, kPieces / 2);

    client->socket().setReadBufferSize(0);
    const auto answer = client->read(false, 60000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body.size(), std::size_t(kPiece * kPieces));
    // The handler counts its last piece when it resumes, which may be after the client has read it.
    EXPECT_TRUE(waitUntil([&] { return written == kPieces; }, 5s)) << written;
}

TEST_P(HttpServerTest, HeadAndExpectContinue)
{
    start([](HttpRequest request, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        if (request.path() == u"/file") {
            response.setContentLength(5);
            co_await response.write("hello");
            co_return;
        }
        if (request.path() == u"/refuse") {
            response.send(401, kJson, R"({"error":"pin_required"})");
            co_return;
        }
        co_await echo(request, body, response);
    });
    auto client = connect();
    client->send(get("/file", "HEAD"));
    const auto headOnly = client->read(true);
    ASSERT_TRUE(headOnly);
    EXPECT_EQ(headOnly->header("Content-Length"), "5");
    client->send(get("/file"));
    const auto whole = client->read();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, "hello");

    client->send("POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    const auto goOn = client->read();
    ASSERT_TRUE(goOn);
    EXPECT_EQ(goOn->status, 100);
    client->send("data");
    const auto echoed = client->read();
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, "POST /echo - data");

    // Refused before the body was asked for: no "100 Continue", and the connection closes after the answer.
    client->send("POST /refuse HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    const auto refused = client->read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_FALSE(refused->keepAlive);
}

TEST_P(HttpServerTest, BadRequestsAndTimeOutsCloseTheConnection)
{
    HttpServerLimits limits;
    limits.headerTimeout = 300ms;
    limits.keepAliveTimeout = 300ms;
    limits.tlsHandshakeTimeout = 1500ms; // long enough for a loaded sanitizer build
    start(echo, limits);

    auto malformed = connect();
    malformed->send("GET / HTTP/1.1\nHost: t\n\n");
    const auto bad = malformed->read();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_TRUE(malformed->waitClosed());

    auto slow = connect();
    slow->send("GET / HTTP/1.1\r\nHost");
    const auto late = slow->read();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 408);
    EXPECT_TRUE(slow->waitClosed());

    auto idle = connect();
    idle->send(get("/once"));
    ASSERT_TRUE(idle->read());
    EXPECT_TRUE(idle->waitClosed(3000));

    if (tls()) {
        QTcpSocket silent;
        silent.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(silent.waitForConnected(5000));
        EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 3s));

        QTcpSocket plain; // plain HTTP on the TLS port fails its handshake; the server goes on
        plain.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(plain.waitForConnected(5000));
        plain.write(get("/plain"));
        EXPECT_TRUE(waitUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }, 3s));
    }
    auto fine = connect();
    fine->send(get("/fine"));
    ASSERT_TRUE(fine->read());
}

// A real client: curl asks for "100 Continue" before a large upload and reuses its connection for the download.
TEST_P(HttpServerTest, ServesCurlUploadsAndDownloads)
{
    const QByteArray content = pattern(3 << 20);
    start([&](HttpRequest request, HttpBodyReader body, HttpResponse response) -> QCoro::Task<> {
        if (request.method() == u"PUT") {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (BodyChunk chunk = co_await body.readChunk(); chunk.isData(); chunk = co_await body.readChunk())
                hash.addData(chunk.data);
            response.send(200, "text/plain", hash.result().toHex() + '\n');
            co_return;
        }
        response.setContentLength(content.size());
        for (qsizetype offset = 0; offset < content.size() && response.isOpen(); offset += 1 << 20)
            co_await response.write(content.mid(offset, 1 << 20));
    });
    QTemporaryDir dir;
    const QString upload = dir.filePath(QStringLiteral("upload.bin"));
    const QString download = dir.filePath(QStringLiteral("download.bin"));
    QFile file(upload);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QString base = QStringLiteral("%1://127.0.0.1:%2/f").arg(tls() ? u"https" : u"http").arg(server->port());
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sSk"), QStringLiteral("--fail"), QStringLiteral("-T"), upload,
                                        base, QStringLiteral("--next"), QStringLiteral("-sSk"),
                                        QStringLiteral("--fail"), QStringLiteral("-o"), download, base});
    ASSERT_TRUE(waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    EXPECT_EQ(curl.readAllStandardOutput().trimmed(),
              QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QFile received(download);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_TRUE(received.readAll() == content);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, HttpServerTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Tls" : "Plain"; });

TEST(HttpServer, ReportsBindAndCredentialFailures)
{
    HttpServer first(echo);
    ASSERT_FALSE(first.listen(0, std::nullopt, kLoopback));
    HttpServer second(echo);
    const auto inUse = second.listen(first.port(), std::nullopt, kLoopback);
    ASSERT_TRUE(inUse.has_value());
    EXPECT_FALSE(inUse->isEmpty());
    EXPECT_FALSE(second.isListening());

    HttpServer third(echo);
    EXPECT_EQ(third.listen(0, HttpTlsCredentials{"not a certificate", "not a key"}, kLoopback),
              QStringLiteral("invalid TLS certificate"));
    HttpTlsCredentials wrongKey = testCredentials();
    wrongKey.privateKeyPem = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    EXPECT_EQ(third.listen(0, wrongKey, kLoopback), QStringLiteral("invalid TLS private key"));
}

} // namespace
