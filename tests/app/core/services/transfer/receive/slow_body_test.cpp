// Request bodies that trickle in: before its route has checked the sender, a slow body is cut and answered with the
// route's own error for a body that ended early; once the route has checked it, the body may stall.
#include "core/services/transfer/web/web_receiver_routes.h"
#include "tests/app/core/services/transfer/receive/server_fixture.h"

#include <QFile>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPaceWindow = 200ms;

class SlowBodyTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ReceiveServerTimings timings;
        timings.connections.bodyPaceWindow = kPaceWindow;
        startServer(timings, false);
        WebReceiverConfig config;
        config.freeSpace = [](const QString &) { return std::nullopt; };
        installWebReceiverRoutes(*server, config);
        server->setWebReceiverEnabled(true);
    }

    // Sends the head and the first part of the body, then nothing for several pace windows, then the rest.
    std::optional<RawResponse> stallingPost(const QByteArray &target, const QByteArray &body)
    {
        RawHttpClient client(port, false);
        const qsizetype first = body.size() / 2;
        client.send("POST " + target + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body.left(first));
        spin(kPaceWindow * 5);
        client.send(body.mid(first));
        return client.read(false, 5000);
    }
};

TEST_F(SlowBodyTest, AnUncheckedBodyIsCutWithTheRoutesErrorAndACheckedOneMayStall)
{
    const auto registered = stallingPost("/api/tembrel/v1/register", R"({"alias":"Sala","fingerprint":"abc"})");
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->status, 400);
    EXPECT_EQ(registered->body, R"({"error":"body not received: request body came too slowly"})");
    EXPECT_FALSE(registered->keepAlive);

    const auto prepared = stallingPost("/api/tembrel/v1/prepare-upload", prepareBody(fileEntry("f1", "a.txt", 3)));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->status, 400);
    EXPECT_EQ(prepared->body, R"({"error":"bad_request","detail":"body not received: request body came too slowly"})");

    // The browser's slice passed its PIN and range checks: it may pause.
    const auto slice =
        stallingPost("/api/tembrel/v1/web-upload-chunk?uploadId=u1&name=b.txt&offset=0&total=10", "0123456789");
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->status, 200);
    EXPECT_EQ(slice->body, R"({"received":10,"done":true})");
    QFile stored(receiveDir + QStringLiteral("/b.txt"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArrayLiteral("0123456789"));
}

} // namespace
} // namespace tembrel::test
