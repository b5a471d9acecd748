// The one run of the real consent time-out: a binary of its own, so that it waits beside the other tests.
#include "server_fixture.h"

#include "core/services/transfer/receive/receive_consent_notifier.h"

#include <QDir>
#include <QElapsedTimer>

namespace tembrel::test {
namespace {

using ConsentTimeoutTest = ServerFixture;
using namespace std::chrono_literals;

TEST_F(ConsentTimeoutTest, UnansweredQuestionIsRejectedOnTheHeldConnectionAfterFortyFiveSeconds)
{
    startServer({}, false);
    ReceiveConsentNotifier queue;
    server->setConsentHandler([&queue](std::shared_ptr<ReceiveSession> session) { return queue.request(session); });
    const auto requests = collect(server->incomingRequests());
    const QByteArray body = prepareBody(fileEntry("f1", "a.txt", 5) + ',' +
                                        fileEntry("f2", "b.jpg", 7, ",\"relativePath\":\"Photos/b.jpg\""));
    RawHttpClient client(port, false);
    ASSERT_TRUE(client.connected());
    QElapsedTimer clock;
    clock.start();
    client.send("POST /api/tembrel/v1/prepare-upload HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(waitUntil([&] { return queue.state().size() == 1; }, 5000));

    ASSERT_TRUE(client.waitClosed(60'000));
    EXPECT_GE(clock.elapsed(), ReceiveConsentNotifier::kDefaultTimeout.count());
    EXPECT_EQ(client.takeReceived(), "HTTP/1.1 403 Forbidden\r\ncontent-type: application/json; charset=utf-8\r\n"
                                     "content-length: 20\r\nconnection: close\r\n\r\n{\"error\":\"rejected\"}");
    EXPECT_TRUE(queue.state().isEmpty());
    spin(50ms);
    EXPECT_TRUE(requests->empty());
    EXPECT_TRUE(server->activeSessions().isEmpty());
    EXPECT_TRUE(QDir(receiveDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace tembrel::test
