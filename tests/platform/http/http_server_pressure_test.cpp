// The server under pressure: which connection gives way to a new one at the cap and past an address's share, the
// pace an unauthorised body must keep, and the TLS suites it offers.
#include "platform/http/http_server.h"

#include "tests/platform/http/raw_http_client.h"
#include "tests/platform/http/test_certificate.h"
#include "tests/support/run_task.h"

#include <QCoroTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// "/authorised" lets its body come at any pace; "/lazy" waits before it reads; every route answers 400 with the
// failure's text when its body fails, else 200 with the body's length.
int handlersStarted = 0;

QCoro::Task<> countBody(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    ++handlersStarted;
    if (request.path() == u"/authorised")
        body.authorise();
    if (request.path() == u"/lazy")
        co_await QCoro::sleepFor(600ms);
    qint64 received = 0;
    for (;;) {
        const BodyChunk chunk = co_await body.readChunk();
        if (chunk.isFailed()) {
            response.send(400, "text/plain", chunk.error.toUtf8());
            co_return;
        }
        if (chunk.isEnd())
            break;
        received += chunk.data.size();
    }
    response.send(200, "text/plain", QByteArray::number(received));
}

QHostAddress loopback(int host)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(host));
}

enum class Kind { Idle, PartialHead, SlowBody, AuthorisedBody };

// Puts a fresh connection from `address` into the state of `kind`, and waits until the server sees it so.
std::unique_ptr<RawHttpClient> open(const HttpServer &server, Kind kind, int address)
{
    const int connections = server.connectionCount();
    const int handlers = handlersStarted;
    auto client = std::make_unique<RawHttpClient>(server.port(), false, loopback(address));
    EXPECT_TRUE(client->connected());
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == connections + 1; }, 5s));
    switch (kind) {
    case Kind::Idle:
        client->send("GET /once HTTP/1.1\r\nHost: t\r\n\r\n");
        EXPECT_TRUE(client->read());
        break;
    case Kind::PartialHead:
        client->send("GET /never HTTP/1.1\r\nHo");
        break;
    case Kind::SlowBody:
        client->send("POST /slow HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n0123456789");
        EXPECT_TRUE(waitUntil([&] { return handlersStarted == handlers + 1; }, 5s));
        break;
    case Kind::AuthorisedBody:
        client->send("POST /authorised HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n0123456789");
        EXPECT_TRUE(waitUntil([&] { return handlersStarted == handlers + 1; }, 5s));
        break;
    }
    return client;
}

struct Existing
{
    Kind kind;
    int address; // 127.0.0.<address>
};

struct RoomCase
{
    const char *name;
    int maxConnections;
    int maxPerAddress;
    std::vector<Existing> existing; // opened in this order, oldest first
    int newAddress;
    int expectedVictim; // index into `existing`; -1: nothing gives way and the new connection is refused
};

class MakingRoom : public testing::TestWithParam<RoomCase>
{
};

TEST_P(MakingRoom, TheConnectionThatHasDoneTheLeastGivesWay)
{
    const RoomCase &c = GetParam();
    HttpServerLimits limits;
    limits.maxConnections = c.maxConnections;
    limits.maxConnectionsPerAddress = c.maxPerAddress;
    HttpServer server(countBody, limits);
    ASSERT_FALSE(server.listen(0, std::nullopt, kLoopback));
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (const Existing &existing : c.existing)
        clients.push_back(open(server, existing.kind, existing.address));

    RawHttpClient newcomer(server.port(), false, loopback(c.newAddress));
    newcomer.send("GET /new HTTP/1.1\r\nHost: t\r\n\r\n");
    const auto answer = newcomer.read(false, 3000);
    if (c.expectedVictim < 0) {
        EXPECT_FALSE(answer) << "refused";
        EXPECT_TRUE(newcomer.waitClosed(3000));
    } else {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_TRUE(clients[std::size_t(c.expectedVictim)]->waitClosed(3000)) << "victim " << c.expectedVictim;
    }
    spin(50ms);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (int(i) != c.expectedVictim) {
            EXPECT_EQ(clients[i]->socket().state(), QAbstractSocket::ConnectedState) << "connection " << i;
        }
    }
    server.stop();
}

INSTANTIATE_TEST_SUITE_P(
    HttpServerPressure, MakingRoom,
    testing::Values(
        // Address 3 floods; the newcomer comes from the quiet address 9.
        RoomCase{"IdleFirstFromAnyAddress",
                 4,
                 32,
                 {{Kind::SlowBody, 3}, {Kind::PartialHead, 3}, {Kind::AuthorisedBody, 3}, {Kind::Idle, 5}},
                 9,
                 3},
        RoomCase{"ThenNoCompleteHead",
                 3,
                 32,
                 {{Kind::SlowBody, 3}, {Kind::PartialHead, 3}, {Kind::AuthorisedBody, 3}},
                 9,
                 1},
        RoomCase{"ThenAnUnauthorisedBody", 2, 32, {{Kind::SlowBody, 3}, {Kind::AuthorisedBody, 3}}, 9, 0},
        RoomCase{"NeverAnAuthorisedBody", 2, 32, {{Kind::AuthorisedBody, 3}, {Kind::AuthorisedBody, 3}}, 9, -1},
        // Among equals, the address that holds the most gives way first, then the oldest.
        RoomCase{"FromTheAddressThatHoldsTheMost",
                 5,
                 32,
                 {{Kind::PartialHead, 2},
                  {Kind::PartialHead, 2},
                  {Kind::PartialHead, 3},
                  {Kind::PartialHead, 3},
                  {Kind::PartialHead, 3}},
                 9,
                 2},
        // A busy connection gives way only to an address that holds fewer: a flood's newcomers are refused.
        RoomCase{"NotToAnAddressHoldingAsMany",
                 3,
                 32,
                 {{Kind::PartialHead, 2}, {Kind::PartialHead, 3}, {Kind::PartialHead, 4}},
                 5,
                 -1},
        RoomCase{"NotToTheAddressThatHoldsTheMost",
                 3,
                 32,
                 {{Kind::SlowBody, 2}, {Kind::PartialHead, 3}, {Kind::PartialHead, 3}},
                 3,
                 -1},
        // Past its share an address gives up an idle connection of its own, even when the server has room.
        RoomCase{"PastItsShareAnAddressClosesItsOwnIdleOne",
                 10,
                 2,
                 {{Kind::PartialHead, 2}, {Kind::Idle, 3}, {Kind::PartialHead, 3}},
                 3,
                 1},
        RoomCase{"PastItsShareWithNoIdleOneTheNewOneIsRefused",
                 10,
                 2,
                 {{Kind::Idle, 2}, {Kind::PartialHead, 3}, {Kind::PartialHead, 3}},
                 3,
                 -1}),
    [](const testing::TestParamInfo<RoomCase> &info) { return info.param.name; });

TEST(HttpServerPressure, AnUnauthorisedBodyKeepsAPaceAndAnAuthorisedOneMayStall)
{
    HttpServerLimits limits;
    limits.bodyPaceWindow = 300ms;
    limits.minBodyBytesPerWindow = 100;
    HttpServer server(countBody, limits);
    ASSERT_FALSE(server.listen(0, std::nullopt, kLoopback));

    // Too slow: cut, answered as a failed body, and closed.
    RawHttpClient slow(server.port(), false);
    slow.send("POST /slow HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 5; ++i) {
        slow.send("0123456789");
        spin(100ms);
    }
    const auto cut = slow.read(false, 3000);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 400);
    EXPECT_EQ(cut->body, "request body came too slowly");
    EXPECT_FALSE(cut->keepAlive);
    EXPECT_TRUE(slow.waitClosed(3000));

    // Slow but at the pace, over many windows: whole.
    RawHttpClient steady(server.port(), false);
    steady.send("POST /steady HTTP/1.1\r\nHost: t\r\nContent-Length: 3000\r\n\r\n");
    for (int i = 0; i < 10; ++i) {
        steady.send(QByteArray(300, 'x'));
        spin(100ms);
    }
    const auto whole = steady.read(false, 3000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, "3000");

    // Authorised: silent for three windows, then the rest.
    RawHttpClient paused(server.port(), false);
    paused.send("POST /authorised HTTP/1.1\r\nHost: t\r\nContent-Length: 20\r\n\r\n0123456789");
    spin(1000ms);
    ASSERT_EQ(paused.socket().state(), QAbstractSocket::ConnectedState);
    paused.send("0123456789");
    const auto resumed = paused.read(false, 3000);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->body, "20");

    // A handler that takes its time: the bytes it has not taken yet do not count against the sender.
    RawHttpClient held(server.port(), false);
    const qint64 size = 3 * kDefaultMaxBufferedBodyBytes;
    held.send("POST /lazy HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n");
    held.send(QByteArray(size, 'y'));
    const auto taken = held.read(false, 10000);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, QByteArray::number(size).toStdString());

    // Waiting for "100 Continue" that the handler never asks for is not slowness either.
    RawHttpClient asking(server.port(), false);
    asking.send("POST /lazy HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    const auto goOn = asking.read(false, 3000);
    ASSERT_TRUE(goOn);
    EXPECT_EQ(goOn->status, 100);
    asking.send("data");
    const auto asked = asking.read(false, 3000);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->body, "4");
    server.stop();
}

// Runs `openssl s_client` once per suite against the server; gives the suites it accepted.
std::set<std::string> acceptedSuites(quint16 port, const QStringList &suites, const QString &version)
{
    std::set<std::string> accepted;
    std::vector<std::unique_ptr<QProcess>> running;
    const auto reap = [&] {
        EXPECT_TRUE(waitUntil(
            [&] {
                return std::all_of(running.begin(), running.end(),
                                   [](const auto &p) { return p->state() == QProcess::NotRunning; });
            },
            30s));
        for (const auto &process : running) {
            const QString out = QString::fromUtf8(process->readAllStandardOutput());
            if (process->exitCode() == 0 && out.contains(QLatin1String("Cipher is ")) &&
                !out.contains(QLatin1String("Cipher is (NONE)")))
                accepted.insert(process->property("suite").toString().toStdString());
        }
        running.clear();
    };
    for (const QString &suite : suites) {
        auto process = std::make_unique<QProcess>();
        process->setProperty("suite", suite);
        QStringList arguments{QStringLiteral("s_client"), QStringLiteral("-connect"),
                              QStringLiteral("127.0.0.1:%1").arg(port), version};
        if (version == u"-tls1_3")
            arguments << QStringLiteral("-ciphersuites") << suite;
        else
            arguments << QStringLiteral("-cipher") << suite + QStringLiteral(":@SECLEVEL=0");
        process->start(QStringLiteral("openssl"), arguments);
        process->closeWriteChannel();
        running.push_back(std::move(process));
        if (running.size() >= 8)
            reap();
    }
    reap();
    return accepted;
}

TEST(HttpServerPressure, TlsOffersOnlyForwardSecretAeadSuites)
{
    HttpServer server([](HttpRequest, HttpBodyReader, HttpResponse response) -> QCoro::Task<> {
        response.send(200, "text/plain", "ok");
        co_return;
    });
    ASSERT_FALSE(server.listen(0, testCredentials(), kLoopback));

    QProcess list;
    list.start(QStringLiteral("openssl"),
               {QStringLiteral("ciphers"), QStringLiteral("ALL:COMPLEMENTOFALL:@SECLEVEL=0")});
    ASSERT_TRUE(waitUntil([&] { return list.state() == QProcess::NotRunning; }, 10s));
    const QStringList everyTls12Suite =
        QString::fromUtf8(list.readAllStandardOutput()).trimmed().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    ASSERT_GT(everyTls12Suite.size(), 50);
    // The certificate is RSA, so these are the suites that can be agreed at all.
    EXPECT_EQ(acceptedSuites(server.port(), everyTls12Suite, QStringLiteral("-tls1_2")),
              (std::set<std::string>{"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES256-GCM-SHA384",
                                     "ECDHE-RSA-CHACHA20-POLY1305"}));
    EXPECT_EQ(
        acceptedSuites(server.port(),
                       {QStringLiteral("TLS_AES_128_GCM_SHA256"), QStringLiteral("TLS_AES_256_GCM_SHA384"),
                        QStringLiteral("TLS_CHACHA20_POLY1305_SHA256")},
                       QStringLiteral("-tls1_3")),
        (std::set<std::string>{"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}));
    // Nothing below TLS 1.2.
    EXPECT_TRUE(acceptedSuites(server.port(), {QStringLiteral("ALL")}, QStringLiteral("-tls1_1")).empty());
    server.stop();
}

} // namespace
