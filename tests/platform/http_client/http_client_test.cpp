/*
 * Runs HttpClient against a RawHttpServer in the same process and compares what the client reports
 * with what the server recorded per connection. The HttpClientTest cases run once over plain TCP
 * and once over TLS; the others cover connecting, proxies and the certificate inspector. A test
 * sets the server's answer fields, starts a request, then waits on its result or on the server's
 * peers, which are listed in the order the connections came in. Streamed uploads go through
 * upload(), feed() and finishBody(), in that order.
 */
#include "platform/http/client/http_client.h"
#include "tests/platform/http_client/raw_http_server.h"
#include "tests/platform/http_client/test_identity.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QAbstractEventDispatcher>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

using namespace std::chrono_literals;
using namespace tembrel;
using tembrel::test::RawHttpServer;
using tembrel::test::runTask;
using tembrel::test::waitUntil;

namespace {

// The most feed() hands over in one write; 2 MiB goes out as 32 writes.
constexpr qint64 kPiece = 64 * 1024;

const tembrel::test::TestIdentity &identity()
{
    // Made on first use and then shared, so the certificate a server presents is the same one the
    // inspector test compares with.
    static const auto made = tembrel::test::makeTestIdentity();
    return made;
}

// Declares the length up front but carries no bytes: the caller has to write exactly `length`
// bytes to the started call and then finish the body.
HttpClientRequest upload(const QUrl &url, qint64 length)
{
    HttpClientRequest request;
    request.method = "POST";
    request.url = url.toEncoded();
    request.streamBody = true;
    request.bodyLength = length;
    request.headers.add("Content-Type", "application/octet-stream");
    return request;
}

// Writes `bytes` zero bytes in pieces; stops early when the call no longer takes them.
QCoro::Task<bool> feed(std::shared_ptr<HttpCall> call, qint64 bytes)
{
    const QByteArray piece(kPiece, '\0');
    // The last piece may be short while `sent` still grows by a full piece: 100 KiB goes out as 64
    // and 36 KiB, and the loop ends with `sent` at 128 KiB. Zero bytes means no write and a true
    // result.
    for (qint64 sent = 0; sent < bytes; sent += kPiece) {
        if (!co_await call->write(piece.left(std::min(kPiece, bytes - sent)))) {
            co_return false;
        }
    }
    co_return true;
}

// A TCP port on 127.0.0.1 that nobody listens on.
quint16 closedPort()
{
    // The address keeps port 0, so the kernel picks a free port at bind and getsockname reads it
    // back. Without a listen call, a later connect to that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The parameter chooses the transport: true for TLS, false for plain TCP.
class HttpClientTest : public ::testing::TestWithParam<bool>
{
protected:
    bool tls() const { return GetParam(); }
    std::unique_ptr<RawHttpServer> makeServer()
    {
        // An identity makes the server speak TLS; an empty optional leaves it on plain TCP.
        return std::make_unique<RawHttpServer>(tls() ? std::optional(identity()) : std::nullopt);
    }
};

TEST_P(HttpClientTest, GetDeliversStatusHeadersAndBody)
{
    auto server = makeServer();
    server->status = 201;
    server->answerBody = "hello";
    HttpClient client;
    HttpClientRequest request;
    request.url = server->url(QStringLiteral("/api/x")).toEncoded();
    // Shows up on the wire as the Connection header checked at the end.
    request.closeConnection = true;
    const HttpClientResult result = runTask(client.send(request));
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    EXPECT_EQ(result.response.status, 201);
    // The server writes the name as Content-Length, so this also checks that the lookup does not
    // depend on case; 5 is the size of "hello".
    EXPECT_EQ(result.response.headers.value("content-length"), QByteArray("5"));
    EXPECT_EQ(result.response.body, "hello");
    ASSERT_EQ(server->peers.size(), 1u);
    const QByteArray head = server->peers[0]->head;
    EXPECT_TRUE(head.startsWith("GET /api/x HTTP/1.1\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nConnection: close\r\n"));
}

TEST_P(HttpClientTest, HeaderWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    auto server = makeServer();
    HttpClient client;
    HttpClientRequest request;
    request.url = server->url().toEncoded();
    // Sent as it stands, this value would end its own line and add X-Injected as a second header.
    request.headers.add("X-Tembrel-Pin", "1234\r\nX-Injected: yes");
    const HttpClientResult result = runTask(client.send(request));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::Protocol);
    // A connection needs a moment to reach the server's list; without the wait the list could be
    // empty merely because it was looked at too soon.
    tembrel::test::spin(50ms);
    EXPECT_TRUE(server->peers.empty());
}

TEST_P(HttpClientTest, ConnectionsAreReusedUnlessTheRequestAsksToClose)
{
    auto server = makeServer();
    HttpClient client;
    HttpClientRequest request;
    request.url = server->url().toEncoded();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(runTask(client.send(request)).ok());
    }
    EXPECT_EQ(server->peers.size(), 1u);
    EXPECT_EQ(server->peers[0]->requests, 3);

    // The first closing request still rides the kept connection, then each gets its own.
    request.closeConnection = true;
    // The fourth request goes out on peer 0 and closes it, so the fifth has to open peer 1: two
    // peers, with four requests on the first.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(runTask(client.send(request)).ok());
    }
    EXPECT_EQ(server->peers.size(), 2u);
    EXPECT_EQ(server->peers[0]->requests, 4);
    // The server learns of a close only when its socket signals it, hence a wait and not a plain
    // comparison.
    EXPECT_TRUE(waitUntil([&] { return server->openPeers() == 0; }));
}

TEST_P(HttpClientTest, AReusedHandleCarriesNothingOverFromTheRequestsBefore)
{
    auto server = makeServer();
    int inspected = 0;
    HttpClientOptions options;
    if (tls()) {
        // Accepts whatever it is shown; only the number of calls matters here.
        options.inspectCertificate = [&inspected](const QSslCertificate &) {
            ++inspected;
            return true;
        };
    }
    HttpClient client(options);

    // A request that sets much, a HEAD and a request aborted before its answer: each hands its handle back.
    HttpClientRequest first;
    // Peer 0. Method, header, body and close are all set, so that each could leak into a later
    // request on the same handle.
    first.method = "PUT";
    first.url = server->url(QStringLiteral("/first")).toEncoded();
    first.headers.add("X-First", "yes");
    first.headers.add("Content-Type", "text/plain");
    first.body = "first body";
    first.closeConnection = true;
    ASSERT_TRUE(runTask(client.send(first)).ok());
    ASSERT_EQ(server->peers.size(), 1u);
    EXPECT_TRUE(server->peers[0]->head.startsWith("PUT /first HTTP/1.1\r\n")) << server->peers[0]->head.toStdString();
    EXPECT_EQ(server->peers[0]->totalBodyBytes, first.body.size());

    // Peer 1, since the request before it closed its connection.
    HttpClientRequest head;
    head.method = "HEAD";
    head.url = server->url(QStringLiteral("/head")).toEncoded();
    head.closeConnection = true;
    ASSERT_TRUE(runTask(client.send(head)).ok());

    // The server reads this field when bytes arrive, so it must be set before the request starts.
    server->answer = RawHttpServer::Answer::Never;
    HttpClientRequest unanswered;
    unanswered.method = "POST";
    unanswered.url = server->url(QStringLiteral("/unanswered")).toEncoded();
    unanswered.body = "never answered";
    const auto call = client.start(unanswered);
    // Peer 2 has received all 14 body bytes, so the abort hits a request that is fully sent and
    // only waits for its answer.
    ASSERT_TRUE(waitUntil(
        [&] { return server->peers.size() == 3 && server->peers[2]->totalBodyBytes == unanswered.body.size(); }));
    call->abort();
    // Back to answering before the next request, which would otherwise wait without end.
    server->answer = RawHttpServer::Answer::AfterBody;

    // The plainest request: no header, body, method, HEAD or close of those before it.
    HttpClientRequest plain;
    plain.url = server->url(QStringLiteral("/plain")).toEncoded();
    const HttpClientResult result = runTask(client.send(plain));
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    EXPECT_EQ(result.response.body, "ok");
    ASSERT_EQ(server->peers.size(), 4u);
    const RawHttpServer::Peer &peer = *server->peers[3];
    EXPECT_TRUE(peer.head.startsWith("GET /plain HTTP/1.1\r\n")) << peer.head.toStdString();
    // Each of these was on the wire in an earlier request or would be there for a body.
    for (const char *leftover : {"X-First", "Content-Type", "Content-Length", "Connection: close"}) {
        EXPECT_FALSE(peer.head.contains(leftover)) << leftover << " in " << peer.head.toStdString();
    }
    // This total is not reset between requests, unlike bodyBytes, so it covers the connection's
    // whole life.
    EXPECT_EQ(peer.totalBodyBytes, 0);
    // Kept alive, as a request of a fresh handle is.
    ASSERT_TRUE(runTask(client.send(plain)).ok());
    EXPECT_EQ(server->peers.size(), 4u);
    EXPECT_EQ(peer.requests, 2);
    // Five requests made four connections: PUT, HEAD, the aborted POST and the first plain GET.
    // The second GET reused the fourth connection and so brought no further handshake.
    if (tls()) {
        // Every new connection showed its certificate to the inspector: none resumed a session past it.
        EXPECT_EQ(inspected, 4);
    }
}

TEST_P(HttpClientTest, IdleConnectionClosedByTheServerStaysQuietAndIsReplaced)
{
    auto server = makeServer();
    HttpClient client;
    HttpClientRequest request;
    request.url = server->url().toEncoded();
    ASSERT_TRUE(runTask(client.send(request)).ok());
    ASSERT_EQ(server->peers.size(), 1u);
    // Closes the server's end while the client still keeps the connection for reuse.
    server->peers[0]->socket->close();

    // A notifier left on the idle socket would fire on its end of file at every turn.
    int turns = 0;
    // The dispatcher emits awake each time it comes back from waiting, so the count shows how busy
    // the loop is. The lambda refers to a local variable and has to be disconnected before that
    // goes away.
    const auto counter =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&turns] { ++turns; });
    tembrel::test::spin(300ms);
    QObject::disconnect(counter);
    // Leaves room for timers and the close itself; a notifier that keeps firing would pass 50
    // almost at once.
    EXPECT_LT(turns, 50);

    // Curl drops the dead connection; its descriptor number may come straight back for the new one.
    for (int i = 0; i < 2; ++i) {
        // The first round opens peer 1 and the second reuses it, which gives the two peers and two
        // requests checked below.
        const HttpClientResult result = runTask(client.send(request));
        ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    }
    EXPECT_EQ(server->peers.size(), 2u);
    EXPECT_EQ(server->peers[1]->requests, 2);
}

TEST_P(HttpClientTest, CallerMayDestroyTheClientWhenItsAnswerArrives)
{
    auto server = makeServer();
    auto client = std::make_unique<HttpClient>();
    HttpClientRequest request;
    request.url = server->url().toEncoded();
    // Started before the call under test, so they may be finished or still running when the client
    // is destroyed; both outcomes are accepted below.
    std::vector<std::shared_ptr<HttpCall>> others{client->start(request), client->start(request)};
    // The owner is the test's own pointer: runTask drives the call to its end while the test still holds it.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const auto first = [](std::unique_ptr<HttpClient> &owner, HttpClientRequest request) -> QCoro::Task<bool> {
        // The coroutine holds its own share of the call, so the call outlives the client that
        // started it.
        const auto call = owner->start(std::move(request));
        const HttpClientResult result = co_await call->result();
        // Destroys the client from the code that continues after its own call's answer, the moment
        // at which client code might still be at work.
        owner.reset();
        co_return result.ok();
    };
    EXPECT_TRUE(runTask(first(client, request)));
    // Those still running when the client went end as aborted; none is left hanging.
    for (const auto &call : others) {
        const HttpClientResult result = runTask(call->result());
        EXPECT_TRUE(result.ok() || result.error->kind == HttpClientErrorKind::Aborted);
    }
}

TEST_P(HttpClientTest, PerHostLimitQueuesRequestsUntilAConnectionFrees)
{
    // A limit of 1 allows one connection at a time; 0 means no limit, so all three requests
    // connect.
    for (const int limit : {1, 0}) {
        SCOPED_TRACE(limit);
        auto server = makeServer();
        server->answer = RawHttpServer::Answer::Never;
        HttpClientOptions options;
        options.maxConnectionsPerHost = limit;
        options.idleTimeout = 0s;
        HttpClient client(options);
        HttpClientRequest request;
        request.url = server->url().toEncoded();
        request.closeConnection = true;
        std::vector<std::shared_ptr<HttpCall>> calls;
        for (int i = 0; i < 3; ++i) {
            calls.push_back(client.start(request));
        }
        const size_t expected = limit == 1 ? 1 : 3;
        ASSERT_TRUE(waitUntil([&] { return server->peers.size() == expected; }));
        // waitUntil returns as soon as the count is reached; the extra time would reveal a
        // connection beyond the limit.
        tembrel::test::spin(300ms);
        EXPECT_EQ(server->peers.size(), expected);
        if (limit == 1) {
            // The queued request gets the slot as soon as the first one lets go of it.
            calls[0]->abort();
            EXPECT_TRUE(waitUntil([&] { return server->peers.size() == 2; }));
        }
        // With limit 1 the first call is aborted a second time here, so abort() must accept a call
        // that has already ended.
        for (auto &call : calls) {
            call->abort();
        }
    }
}

TEST_P(HttpClientTest, BodyCapAbortsDeclaredAndStreamedAnswers)
{
    // With a declared length the client can refuse on the header alone; without one it has to
    // count the bytes as they come, since only the close marks the end.
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared length" : "length by close");
        auto server = makeServer();
        server->answerBody = QByteArray(100, 'x');
        server->declareAnswerLength = declared;
        HttpClient client;
        HttpClientRequest request;
        request.url = server->url().toEncoded();
        request.maxResponseBytes = 99;
        const HttpClientResult over = runTask(client.send(request));
        ASSERT_FALSE(over.ok());
        EXPECT_EQ(over.error->kind, HttpClientErrorKind::BodyTooLarge);
        // The cap is inclusive: 100 bytes fail at 99 and pass at 100.
        request.maxResponseBytes = 100;
        const HttpClientResult fits = runTask(client.send(request));
        ASSERT_TRUE(fits.ok()) << fits.error->describe().toStdString();
        EXPECT_EQ(fits.response.body.size(), 100);
    }
}

TEST_P(HttpClientTest, SeventeenConcurrentUploadsToOneHostAllProgress)
{
    constexpr int kUploads = 17;
    // Each upload declares 4 MiB and first gets only 2 MiB, so that none can complete before the
    // check.
    constexpr qint64 kHalf = 2 * 1024 * 1024;
    auto server = makeServer();
    HttpClient client;
    std::vector<std::shared_ptr<HttpCall>> calls;
    std::vector<QCoro::Task<bool>> feeders;
    for (int i = 0; i < kUploads; ++i) {
        calls.push_back(client.start(upload(server->url(QStringLiteral("/upload")), 2 * kHalf)));
        // A QCoro task starts running at once, so the feeders make progress side by side; they are
        // kept so their results can be read later.
        feeders.push_back(feed(calls.back(), kHalf));
    }
    // Every upload is half-way through at the same time: none waits for another to finish.
    ASSERT_TRUE(waitUntil(
        [&] {
            // If the client held some uploads back until others finished, this would time out: no
            // upload can finish on half its declared length.
            return server->peers.size() == kUploads &&
                   std::all_of(server->peers.begin(), server->peers.end(),
                               [&](const auto &p) { return p->totalBodyBytes == kHalf; });
        },
        60s));
    EXPECT_EQ(server->openPeers(), kUploads);
    // Confirms that no write was turned down during the first half.
    for (auto &feeder : feeders) {
        EXPECT_TRUE(runTask(std::move(feeder)));
    }
    for (auto &call : calls) {
        // The second halves may go one after another, since the check for parallel progress is
        // already done. finishBody() has to follow the last byte.
        runTask(feed(call, kHalf));
        call->finishBody();
    }
    for (auto &call : calls) {
        const HttpClientResult result = runTask(call->result());
        ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
        EXPECT_EQ(result.response.status, 200);
        EXPECT_EQ(call->bodyBytesSent(), 2 * kHalf);
    }
}

TEST_P(HttpClientTest, PausedUploadHoldsItsConnectionAtZeroBytesThenCompletes)
{
    constexpr qint64 kSize = 3 * 1024 * 1024;
    auto server = makeServer();
    HttpClient client;
    auto call = client.start(upload(server->url(QStringLiteral("/upload")), kSize));
    // headDone stays true while body bytes are outstanding; for a request without a body the
    // server clears it again straight after the head.
    ASSERT_TRUE(waitUntil([&] { return !server->peers.empty() && server->peers[0]->headDone; }));
    // Nothing is written during this time: the connection must stay open and the call unfinished
    // with an empty body stream.
    tembrel::test::spin(2500ms);
    // The server keeps each peer behind a pointer, so this reference stays good when the list
    // grows.
    const auto &peer = *server->peers[0];
    EXPECT_TRUE(peer.head.contains("\r\nContent-Length: 3145728\r\n")) << peer.head.toStdString();
    // Curl adds Expect: 100-continue to large uploads by default and then waits for a go-ahead,
    // which this server does not send.
    EXPECT_FALSE(peer.head.contains("Expect")) << peer.head.toStdString();
    EXPECT_EQ(peer.bodyBytes, 0);
    EXPECT_FALSE(peer.closed);
    EXPECT_FALSE(call->isFinished());

    EXPECT_TRUE(runTask(feed(call, kSize)));
    call->finishBody();
    const HttpClientResult result = runTask(call->result());
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    EXPECT_EQ(result.response.status, 200);
    EXPECT_EQ(server->peers.size(), 1u);
    // The count survives the end of the request; the server resets it only when the next head
    // arrives.
    EXPECT_EQ(peer.bodyBytes, kSize);
}

TEST_P(HttpClientTest, AbortClosesTheConnection)
{
    auto server = makeServer();
    HttpClient client;
    // 1 GiB, so the upload is still under way when it is aborted.
    auto call = client.start(upload(server->url(QStringLiteral("/upload")), 1 << 30));
    auto feeder = feed(call, 1 << 30);
    // Body bytes have arrived, so the abort falls in the middle of the body and not in the connect
    // or the head.
    ASSERT_TRUE(waitUntil([&] { return !server->peers.empty() && server->peers[0]->bodyBytes > 0; }));
    call->abort();
    // Checked without turning the event loop: the call has to be finished when abort() returns.
    EXPECT_TRUE(call->isFinished());
    EXPECT_TRUE(waitUntil([&] { return server->peers[0]->closed; }, 5s));
    // The feeder may be suspended in a write; the abort must wake it with false, or this would
    // hang.
    EXPECT_FALSE(runTask(std::move(feeder)));
    const HttpClientResult result = runTask(call->result());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::Aborted);
}

TEST_P(HttpClientTest, EarlyAnswerArrivesWhileTheBodyIsStillBeingSent)
{
    // Far more than the socket buffers take, so the answer comes while most of the body is unsent.
    constexpr qint64 kSize = 256 * 1024 * 1024;
    // In the first case the server answers and goes on reading the body; in the second it answers
    // and disconnects.
    for (const auto answer : {RawHttpServer::Answer::AfterHead, RawHttpServer::Answer::AfterHeadThenClose}) {
        SCOPED_TRACE(answer == RawHttpServer::Answer::AfterHead ? "server drains" : "server closes");
        auto server = makeServer();
        server->answer = answer;
        server->status = 409;
        server->answerBody = R"({"error":"offset_mismatch","received":1000})";
        HttpClient client;
        auto call = client.start(upload(server->url(QStringLiteral("/upload")), kSize));
        // The writer learns that the request takes no more bytes long before the body is out.
        EXPECT_FALSE(runTask(feed(call, kSize)));
        const HttpClientResult result = runTask(call->result());
        // The answer is complete, so it counts as a success even where the server closed before
        // taking the whole body.
        ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
        EXPECT_EQ(result.response.status, 409);
        EXPECT_EQ(result.response.body, server->answerBody);
        EXPECT_LT(call->bodyBytesSent(), kSize);

        // The connection with unsent body bytes is not reused; the next request gets a fresh one.
        EXPECT_TRUE(waitUntil([&] { return server->peers[0]->closed; }, 5s));
        HttpClientRequest next;
        next.url = server->url().toEncoded();
        const HttpClientResult after = runTask(client.send(next));
        // ok() speaks of the exchange, not of the status: the server still answers 409, and that
        // is a good result.
        ASSERT_TRUE(after.ok()) << after.error->describe().toStdString();
        EXPECT_EQ(after.response.status, 409);
        EXPECT_EQ(server->peers.size(), 2u);
    }
}

TEST_P(HttpClientTest, ConnectionLostMidBodyIsReportedAsClosed)
{
    constexpr qint64 kSize = 64 * 1024 * 1024;
    auto server = makeServer();
    // The server cuts the connection at the first body bytes and sends no answer, unlike the early
    // answers above.
    server->answer = RawHttpServer::Answer::Drop;
    HttpClient client;
    auto call = client.start(upload(server->url(QStringLiteral("/upload")), kSize));
    // The writer has to learn of the loss through a refused write and must not wait for room that
    // will not come.
    EXPECT_FALSE(runTask(feed(call, kSize)));
    const HttpClientResult result = runTask(call->result());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::Closed) << result.error->describe().toStdString();
}

TEST_P(HttpClientTest, OverallTimeOutEndsAnUnansweredRequest)
{
    auto server = makeServer();
    server->answer = RawHttpServer::Answer::Never;
    HttpClient client;
    HttpClientRequest request;
    request.url = server->url().toEncoded();
    request.timeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    const HttpClientResult result = runTask(client.send(request));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::TimedOut);
    // The lower bound catches a limit that fires early; the upper one is wide enough for a slow
    // machine.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_P(HttpClientTest, CloseAbortsRunningCallsAndRefusesNewOnes)
{
    auto server = makeServer();
    server->answer = RawHttpServer::Answer::Never;
    HttpClient client;
    HttpClientRequest request;
    request.url = server->url().toEncoded();
    auto call = client.start(request);
    // Waits until the server has read the head, so close() meets a call that is running and not
    // one still connecting.
    ASSERT_TRUE(waitUntil([&] { return !server->peers.empty() && server->peers[0]->requests == 1; }));
    client.close();
    const HttpClientResult result = runTask(call->result());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::Aborted);
    EXPECT_TRUE(waitUntil([&] { return server->peers[0]->closed; }, 5s));
    // The client object still exists after close(), so a new request must end with an error and
    // not hang.
    const HttpClientResult later = runTask(client.send(request));
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error->kind, HttpClientErrorKind::Aborted);
}

// The generator names the two runs, as in PlainAndTls/HttpClientTest.AbortClosesTheConnection/Tls.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, HttpClientTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Tls" : "Plain"; });

TEST(HttpClientConnectTest, ClosedPortIsRefusedWithErrno)
{
    HttpClient client;
    HttpClientRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()).toUtf8();
    const HttpClientResult result = runTask(client.send(request));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::Refused);
    EXPECT_EQ(result.error->osErrno, ECONNREFUSED);
    // The value of ECONNREFUSED on Linux, pinned as a plain number.
    EXPECT_EQ(result.error->osErrno, 111);
}

TEST(HttpClientConnectTest, ListenerThatNeverAcceptsTimesOutAtTheConnectLimit)
{
    // A listener with backlog 0 whose accept queue is already full: the kernel drops further handshakes, so a
    // connect hangs as it does to a peer that has gone away.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a filler whose handshake is dropped would otherwise hang the test;
        // it reports EINPROGRESS instead.
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        const int started = ::connect(fillers.back(), reinterpret_cast<sockaddr *>(&address), sizeof address);
        EXPECT_TRUE(started == 0 || errno == EINPROGRESS);
    }
    // Lets the fillers' handshakes settle, so the queue is full before the client tries to
    // connect.
    tembrel::test::spin(100ms);

    HttpClientOptions options;
    options.connectTimeout = 700ms;
    HttpClient client(options);
    HttpClientRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port)).toUtf8();
    QElapsedTimer clock;
    clock.start();
    const HttpClientResult result = runTask(client.send(request));
    // Read before the clean-up. The descriptors are closed ahead of the first ASSERT that follows,
    // since a failing ASSERT returns from the test at once.
    const qint64 elapsed = clock.elapsed();
    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(listener);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, HttpClientErrorKind::ConnectTimedOut) << result.error->describe().toStdString();
    EXPECT_EQ(result.error->osErrno, ETIMEDOUT);
    EXPECT_GE(elapsed, 700);
    EXPECT_LT(elapsed, 3000); // the kernel alone would keep retrying for minutes
}

TEST(HttpClientConnectTest, ProxyFromTheEnvironmentIsIgnored)
{
    RawHttpServer server;
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
    // Created after the variables are set, so a client that looked at the environment would pick
    // up the proxy and fail to reach the server.
    HttpClient client;
    HttpClientRequest request;
    request.url = server.url().toEncoded();
    const HttpClientResult result = runTask(client.send(request));
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    // The variables are gone by now, so a failing ASSERT does not leave them set for later tests.
    ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
    EXPECT_EQ(server.peers.size(), 1u);
}

TEST(HttpClientTlsTest, InspectorSeesThePresentedCertificateAndMayRefuseIt)
{
    RawHttpServer server(identity());
    // Each round needs a client of its own: a kept connection would make no new handshake, and the
    // inspector would not run.
    for (const bool accept : {true, false}) {
        QList<QSslCertificate> seen;
        HttpClientOptions options;
        options.inspectCertificate = [&](const QSslCertificate &certificate) {
            seen.append(certificate);
            return accept;
        };
        HttpClient client(options);
        HttpClientRequest request;
        request.url = server.url().toEncoded();
        const HttpClientResult result = runTask(client.send(request));
        // The inspector runs once for the one connection, whether it accepts or refuses.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0], identity().certificate);
        if (accept) {
            EXPECT_TRUE(result.ok());
        } else {
            ASSERT_FALSE(result.ok());
            // A refusal by the inspector is reported like a failed handshake.
            EXPECT_EQ(result.error->kind, HttpClientErrorKind::Tls);
        }
    }
}

} // namespace
