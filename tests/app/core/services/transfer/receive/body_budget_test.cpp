// The memory that request bodies read whole (prepare-upload lists, registrations) hold together: a body holds the
// room of what has come, one address at most its share, and a body must be whole in time. Senders come from several
// loopback addresses (127.0.0.x are all this machine's), so the server sees them as different devices.
#include "tests/app/core/services/transfer/receive/server_fixture.h"

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kPrepare = "/api/tembrel/v1/prepare-upload";
const QByteArray kRegister = "/api/tembrel/v1/register";
constexpr qint64 kLargest = TransferHttpServer::kPrepareBodyLimit;

QHostAddress loopback(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

class BodyBudgetTest : public ServerFixture
{
protected:
    // Neither the pace check nor the time limit ends a body here unless the test says so: the test decides how
    // long a body holds its room.
    void startWith(std::chrono::milliseconds wholeBodyTimeout = 10min)
    {
        ReceiveServerTimings timings;
        timings.connections.bodyPaceWindow = 10min;
        timings.wholeBodyTimeout = wholeBodyTimeout;
        startServer(timings);
    }

    qint64 held() const { return TransferHttpServerTestAccess::bodyBytesHeld(*server); }

    // The head of a body of `declared` bytes from `from`, and its first bytes; the connection stays open.
    std::unique_ptr<RawHttpClient> startBody(const QHostAddress &from, const QByteArray &path, qint64 declared,
                                             const QByteArray &first)
    {
        auto client = std::make_unique<RawHttpClient>(port, false, from);
        EXPECT_TRUE(client->connected());
        client->send("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(declared) +
                     "\r\n\r\n" + first);
        return client;
    }

    std::optional<RawResponse> post(const QHostAddress &from, const QByteArray &path, const QByteArray &body)
    {
        return startBody(from, path, body.size(), body)->read();
    }

    // A small prepare-upload and a registration from `from`, with the answers the server gives them.
    void expectAnswered(const QHostAddress &from, int status, const std::string &busyBody = {})
    {
        const QByteArray registration = R"({"alias":"Sala","fingerprint":"abc123"})";
        for (const auto &[path, body] :
             {std::pair{kPrepare, prepareBody(fileEntry("f", "a.txt", 5))}, std::pair{kRegister, registration}}) {
            SCOPED_TRACE(path.constData());
            const std::optional<RawResponse> answer = post(from, path, body);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, status) << answer->body;
            if (!busyBody.empty()) {
                EXPECT_EQ(answer->body, busyBody);
            }
        }
    }
};

// Three bodies that each announce the largest list and trickle it: they hold the room of what came, so another
// address's prepare-upload and registration are answered as usual however long they go on.
TEST_F(BodyBudgetTest, BodiesTricklingFromOneAddressKeepNoOtherSenderOut)
{
    startWith();
    std::vector<std::unique_ptr<RawHttpClient>> tricklers;
    for (int i = 0; i < 3; ++i)
        tricklers.push_back(startBody(loopback(2), kPrepare, kLargest, "{\"info\":\""));
    const QByteArray piece(4 * 1024, 'a');
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        for (const std::unique_ptr<RawHttpClient> &trickler : tricklers)
            trickler->send(piece);
        ASSERT_TRUE(waitUntil([&] { return held() >= 3 * round * piece.size(); }));
        EXPECT_LT(held(), 1024 * 1024);
        expectAnswered(loopback(3), 200);
    }
    for (const std::unique_ptr<RawHttpClient> &trickler : tricklers) {
        EXPECT_EQ(trickler->socket().state(), QAbstractSocket::ConnectedState);
        EXPECT_FALSE(trickler->socket().bytesAvailable());
    }
}

// An address that really sends holds at most one largest body, so others are still answered; only when enough
// addresses each hold their share is the bound full, and then everyone is refused until a body ends.
TEST_F(BodyBudgetTest, OneAddressHoldsItsShareAndManyFillTheBound)
{
    startWith();
    // More than half of the body has come: its room is the whole declared length.
    const QByteArray bulk = "{\"info\":\"" + QByteArray(kLargest / 2 + 1024, 'a');
    std::vector<std::unique_ptr<RawHttpClient>> fillers;
    fillers.push_back(startBody(loopback(10), kPrepare, kLargest, bulk));
    ASSERT_TRUE(waitUntil([&] { return held() == RequestBodyBudget::kBytesPerAddress; }, 60s));

    const std::optional<RawResponse> second = startBody(loopback(10), kPrepare, kLargest, "{\"info\":")->read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
    EXPECT_EQ(second->body, R"({"error":"server_busy"})");
    expectAnswered(loopback(3), 200);

    for (int last = 11; held() + RequestBodyBudget::kBytesPerAddress <= RequestBodyBudget::kTotalBytes; ++last) {
        const qint64 before = held();
        fillers.push_back(startBody(loopback(last), kPrepare, kLargest, bulk));
        ASSERT_TRUE(waitUntil([&] { return held() == before + RequestBodyBudget::kBytesPerAddress; }, 60s));
    }
    EXPECT_GE(fillers.size(), 2U);
    expectAnswered(loopback(3), 503, R"({"error":"server_busy"})");

    fillers.pop_back();
    ASSERT_TRUE(
        waitUntil([&] { return held() == RequestBodyBudget::kTotalBytes - RequestBodyBudget::kBytesPerAddress; }));
    expectAnswered(loopback(3), 200);
    for (const std::unique_ptr<RawHttpClient> &filler : fillers)
        EXPECT_FALSE(filler->socket().bytesAvailable());
}

// However steady its pace, a body read whole that is not whole within its time limit is cut with the route's error
// for a body that did not arrive, its connection closes and its room comes back.
TEST_F(BodyBudgetTest, ABodyReadWholeMustBeWholeInTime)
{
    startWith(300ms);
    const std::string late = "body not received: request body not whole within 300 ms";
    for (const auto &[path, answer] : {std::pair{kPrepare, R"({"error":"bad_request","detail":")" + late + "\"}"},
                                       std::pair{kRegister, R"({"error":")" + late + "\"}"}}) {
        SCOPED_TRACE(path.constData());
        const std::unique_ptr<RawHttpClient> client = startBody(loopback(2), path, 60'000, "{\"alias\":\"");
        const std::optional<RawResponse> cut = client->read();
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->status, 400);
        EXPECT_EQ(cut->body, answer);
        EXPECT_FALSE(cut->keepAlive);
        EXPECT_TRUE(client->waitClosed());
        EXPECT_TRUE(waitUntil([&] { return held() == 0; }));
    }
}

} // namespace
} // namespace tembrel::test
