/*
 * Sends requests to a running server over its real port and checks the behaviour shared by its
 * routes: preflight, not-found answers, device info, avatar, registration, logging, and starting
 * and stopping. exchange() takes raw request text and returns the raw reply, so these checks pin
 * every byte, header order included, while call() gives a parsed reply for checks of single
 * fields. The server starts without a known identity; setLocalInfo() changes it while running and
 * the next request shows the change.
 */
#include "server_fixture.h"

namespace tembrel::test {
namespace {

using ServerCoreTest = ServerFixture;

// Goes into the raw requests; the server repeats it in its replies, so it is part of the expected
// texts too.
const QByteArray kClose = "Connection: close\r\n";

TEST_F(ServerCoreTest, PreflightOnAnyPathAnswersCorsWithoutBody)
{
    startServer();
    // A known route, an unknown one with a query, the root and a listing route all get the same
    // reply, so preflight is answered before any route is looked up. The 204 reply has no
    // Content-Length and ends at the blank line.
    for (const QByteArray path : {"/api/tembrel/v1/info", "/nowhere?x=1", "/", "/api/tembrel/v1/web-list"}) {
        SCOPED_TRACE(path.constData());
        EXPECT_EQ(exchange("OPTIONS " + path + " HTTP/1.1\r\nHost: h\r\n" + kClose + "\r\n"),
                  "HTTP/1.1 204 No Content\r\n"
                  "Access-Control-Allow-Origin: *\r\n"
                  "Access-Control-Allow-Methods: POST, GET, OPTIONS\r\n"
                  "Access-Control-Allow-Headers: Content-Type, X-Tembrel-Pin\r\n"
                  "Connection: close\r\n\r\n");
    }
}

TEST_F(ServerCoreTest, UnknownRoutesAnswerPlainNotFoundWithoutCors)
{
    startServer();
    bool webHandlerRan = false;
    // Registered while the web receiver is still off. The route must then look as if it did not
    // exist, and its handler must not run.
    server->addWebRoute(QStringLiteral("GET"), QStringLiteral("/web"),
                        [&](const HttpRequest &, HttpBodyReader &, HttpResponse &response) -> QCoro::Task<> {
                            webHandlerRan = true;
                            response.send(200, "text/plain", "page");
                            co_return;
                        });
    const QByteArray notFound = "HTTP/1.1 404 Not Found\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n"
                                "Content-Length: 21\r\n"
                                "Connection: close\r\n\r\n"
                                "{\"error\":\"not_found\"}";
    // Three ways to miss a route: an unknown path, a known path with the wrong method, and a web
    // route that is switched off. The replies are identical, so a client cannot tell which case it
    // hit.
    for (const QByteArray &request : {QByteArray("GET /nowhere HTTP/1.1\r\n"),
                                      QByteArray("POST /api/tembrel/v1/info HTTP/1.1\r\nContent-Length: 0\r\n"),
                                      QByteArray("GET /web HTTP/1.1\r\n")}) {
        SCOPED_TRACE(request.constData());
        EXPECT_EQ(exchange(request + "Host: h\r\n" + kClose + "\r\n"), notFound);
    }
    EXPECT_FALSE(webHandlerRan);
    server->setWebReceiverEnabled(true);
    EXPECT_EQ(call("GET", "/web")->body, "page");
}

TEST_F(ServerCoreTest, InfoListsIdentityOnlyOnceKnown)
{
    startServer();
    const QByteArray request = "GET /api/tembrel/v1/info?pin=1234 HTTP/1.1\r\nHost: h\r\n" + kClose + "\r\n";
    // With no identity set, the alias, fingerprint and the other identity fields are left out
    // altogether, not sent as null. The query does not keep the path from matching.
    EXPECT_EQ(exchange(request), "HTTP/1.1 200 OK\r\n"
                                 "Content-Type: application/json; charset=utf-8\r\n"
                                 "Content-Length: 53\r\n"
                                 "Connection: close\r\n\r\n"
                                 "{\"name\":\"Tembrel\",\"version\":\"1.0\",\"activeSessions\":0}");

    LocalDeviceInfoSnapshot info;
    info.alias = QStringLiteral("Mesa");
    info.fingerprint = QStringLiteral("f00d");
    info.emoji = QStringLiteral("🦊");
    server->setLocalInfo(info);
    const auto answer = call("GET", "/api/tembrel/v1/info");
    ASSERT_TRUE(answer);
    // Once the identity is known, the model that was never set appears as null, and the port is
    // the one the server listens on.
    EXPECT_EQ(answer->body, "{\"name\":\"Tembrel\",\"version\":\"1.0\",\"activeSessions\":0,\"alias\":\"Mesa\","
                            "\"fingerprint\":\"f00d\",\"deviceModel\":null,\"deviceType\":\"desktop\",\"port\":" +
                                std::to_string(port) + ",\"protocol\":\"http\",\"download\":true,\"emoji\":\"🦊\"}");
    EXPECT_EQ(answer->header("Access-Control-Allow-Origin"), "");
}

TEST_F(ServerCoreTest, AvatarServedOnlyWhenPresent)
{
    startServer();
    auto answer = call("GET", "/api/tembrel/v1/avatar");
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, "{\"error\":\"no avatar\"}");

    LocalDeviceInfoSnapshot info;
    // The hex escape ends at P, which is no hex digit, so the first byte is 0x89 and the bytes
    // after it are plain text. They are served unchanged as image/png.
    info.avatar = QByteArray("\x89PNG-bytes");
    server->setLocalInfo(info);
    answer = call("GET", "/api/tembrel/v1/avatar");
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "\x89PNG-bytes");
    EXPECT_EQ(answer->header("Content-Type"), "image/png");
    EXPECT_EQ(answer->header("etag"), "");
    EXPECT_EQ(answer->header("cache-control"), "");

    // The validator headers depend on the hash, not on the image: with bytes alone both are
    // absent. The tag is sent inside quotes, as HTTP requires.
    info.avatarHash = QStringLiteral("h1");
    server->setLocalInfo(info);
    answer = call("GET", "/api/tembrel/v1/avatar");
    EXPECT_EQ(answer->header("etag"), "\"h1\"");
    EXPECT_EQ(answer->header("cache-control"), "no-cache");
}

TEST_F(ServerCoreTest, RegisterPublishesOnlyIdentitiesWithFingerprint)
{
    startServer();
    // Subscribed before the first request, so that anything published by the refused or anonymous
    // registrations below would be collected as well.
    const auto registered = collect(server->registerRequests());
    EXPECT_EQ(
        exchange("POST /api/tembrel/v1/register HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n" + kClose + "\r\n{}"),
        "HTTP/1.1 200 OK\r\n"
        "Access-Control-Allow-Origin: *\r\n"
        "Content-Type: application/json; charset=utf-8\r\n"
        "Content-Length: 11\r\n"
        "Connection: close\r\n\r\n"
        "{\"ok\":true}");

    // Refused in turn: a body one byte longer than 64 KiB, an array where an object is expected, a
    // port given as a string, and text that is no JSON. The empty object above is accepted, yet
    // without a fingerprint it publishes nothing.
    EXPECT_EQ(call("POST", "/api/tembrel/v1/register", QByteArray(65537, ' '))->status, 400);
    EXPECT_EQ(call("POST", "/api/tembrel/v1/register", "[1]")->status, 400);
    EXPECT_EQ(call("POST", "/api/tembrel/v1/register", "{\"port\":\"80\"}")->status, 400);
    EXPECT_EQ(call("POST", "/api/tembrel/v1/register", "not json")->status, 400);

    const QByteArray alias(5000, 'a');
    EXPECT_EQ(call("POST", "/api/tembrel/v1/register", "{\"alias\":\"" + alias + "\",\"fingerprint\":\"fp\"}")->body,
              "{\"ok\":true}");
    ASSERT_TRUE(waitUntil([&] { return !registered->empty(); }, 5000));
    // The wait above ends with the first identity; this extra time lets a second, unwanted one
    // arrive before the count is checked.
    spin(std::chrono::milliseconds(50));
    ASSERT_EQ(registered->size(), 1u);
    EXPECT_EQ(registered->front().fingerprint, QStringLiteral("fp"));
    // The body named no address, so this one comes from the connection.
    EXPECT_EQ(registered->front().ip, QStringLiteral("127.0.0.1"));
    // The peer field limits hold for identities read from a registration.
    EXPECT_LT(registered->front().alias.size(), 5000);
}

TEST_F(ServerCoreTest, SenderCancelNeedsSessionId)
{
    startServer();
    EXPECT_EQ(exchange("POST /api/tembrel/v1/cancel HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n" + kClose + "\r\n"),
              "HTTP/1.1 400 Bad Request\r\n"
              "Access-Control-Allow-Origin: *\r\n"
              "Content-Type: application/json; charset=utf-8\r\n"
              "Content-Length: 30\r\n"
              "Connection: close\r\n\r\n"
              "{\"error\":\"missing_parameters\"}");
    // A missing id is a client error, but an id that matches no session is a normal answer saying
    // nothing was cancelled.
    EXPECT_EQ(call("POST", "/api/tembrel/v1/cancel?sessionId=unknown")->body, "{\"cancelled\":false}");
}

TEST_F(ServerCoreTest, QueryStringsNeverReachTheLog)
{
    startServer();
    ::testing::internal::CaptureStdout();
    call("GET", "/api/tembrel/v1/upload-status?sessionId=s&fileId=f&token=SECRET-TOKEN");
    // An unknown route is tried too, since its request could be logged on another path through the
    // server.
    call("GET", "/api/tembrel/v1/nowhere?pin=SECRET-PIN");
    const std::string log = ::testing::internal::GetCapturedStdout();
    // The path without its query must be in the log; otherwise an empty log would pass the check
    // below. Both secret values begin with SECRET, so one search covers them.
    EXPECT_NE(log.find("GET /api/tembrel/v1/upload-status from 127.0.0.1"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
}

TEST_F(ServerCoreTest, StartAndStopAreIdempotentAndBindFailureIsAStateError)
{
    startServer();
    runTask(server->start());
    EXPECT_EQ(server->actualPort(), port);
    // Takes the port the first server holds, so that binding it must fail and leave this server
    // not listening.
    TransferHttpServer second(receiveDir, port, nullptr);
    try {
        runTask(second.start());
        FAIL() << "bound a taken port";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Failed to bind HTTP server on port %1: ").arg(port)));
    }
    EXPECT_FALSE(second.isListening());
    runTask(server->stop());
    // One start and one stop leave the generation at 1. The second stop finds nothing to end and
    // must not move it.
    EXPECT_EQ(server->generation(), 1);
    runTask(server->stop());
    EXPECT_EQ(server->generation(), 1);
    EXPECT_EQ(server->actualPort(), 0);
}

} // namespace
} // namespace tembrel::test
