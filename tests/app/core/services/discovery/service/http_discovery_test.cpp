/*
 * Exercises subnet scanning, single probes, registration and reachability checks against real
 * loopback servers. Instances puts fake servers on several 127.0.0.x addresses that share a port,
 * because a scan probes one port across a whole /24. Each test sets the answers first, then starts
 * the call, and spins the event loop until the result is there. ScanLog turns a scan's callbacks
 * into one ordered list, so that the order of results and progress can be compared as a whole.
 */
#include "core/services/discovery/service/http_discovery.h"
#include "tests/app/core/services/discovery/service/fake_instance.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::FakeInstance;

// Fake instances on several loopback addresses, all on one port that the first of them picks.
class Instances
{
public:
    // The first call passes port 0 and so gets a free port from the system; later calls reuse it
    // on their own address. Adding the same last part twice throws, as that address and port are
    // already taken.
    FakeInstance &add(int lastPart)
    {
        const QString address = QStringLiteral("127.0.0.%1").arg(lastPart);
        m_instances.push_back(std::make_unique<FakeInstance>(address, m_port));
        m_port = m_instances.front()->serverPort();
        return *m_instances.back();
    }
    quint16 port() const { return m_port; }

private:
    quint16 m_port = 0;
    // Held by pointer so that references returned by add() stay valid when the vector grows.
    std::vector<std::unique_ptr<FakeInstance>> m_instances;
};

FakeInstance::Answer info(const QString &fingerprint, const QString &alias = QStringLiteral("Peer"),
                          std::chrono::milliseconds delay = 0ms)
{
    return {200, FakeInstance::infoBody(fingerprint, alias), delay};
}

// Everything a scan reports, in order: "r:<address>" for results, "p:<n>" for progress, "done".
struct ScanLog
{
    QStringList events;
    std::vector<HttpScanResult> results;

    // The callbacks capture this log, so it has to outlive the scan or at least stay in place
    // until the scan is cancelled or destroyed. Events can already be in the list when this
    // returns, since a scan with nothing to probe ends inside listen().
    std::unique_ptr<SubnetScan> start(const QString &localIp, quint16 port, bool useHttps = false)
    {
        auto scan = scanSubnet(
            localIp, [this](int probed) { events.append(QStringLiteral("p:%1").arg(probed)); }, useHttps, port);
        scan->listen(
            [this](const HttpScanResult &result) {
                events.append(QStringLiteral("r:") + result.ip);
                results.push_back(result);
            },
            [this] { events.append(QStringLiteral("done")); });
        return scan;
    }
    bool finished() const { return events.contains(QStringLiteral("done")); }
};

TEST(SubnetAddresses, AreTheOther255OfTheSlash24OrNone)
{
    const QStringList addresses = HttpDiscovery::subnetAddresses(QStringLiteral("192.168.1.20"));
    // 256 addresses less the local one. The .0 and .255 addresses count as ordinary candidates.
    ASSERT_EQ(addresses.size(), 255);
    EXPECT_EQ(addresses.front(), QStringLiteral("192.168.1.0"));
    EXPECT_EQ(addresses.back(), QStringLiteral("192.168.1.255"));
    EXPECT_FALSE(addresses.contains(QStringLiteral("192.168.1.20")));
    // An IPv6 address and a text with three parts name no /24, which gives an empty list and not
    // an error.
    EXPECT_TRUE(HttpDiscovery::subnetAddresses(QStringLiteral("fe80::1")).isEmpty());
    EXPECT_TRUE(HttpDiscovery::subnetAddresses(QStringLiteral("10.0.0")).isEmpty());
}

TEST(SubnetScan, ReportsInstancesInAddressOrderAfterEachChunkThenProgress)
{
    // 255 addresses in chunks of 32 make seven full chunks, 7 * 32 = 224, and a last one of 31,
    // hence the progress values up to 255. Within a chunk, results wait for the slowest probe and
    // come out in address order: .5 answers 150 ms late, yet .3 is listed before it and .13 after
    // it.
    Instances instances;
    // Chunk one is .0 to .32 without the local .20; the later address answers first.
    instances.add(5).answers[QStringLiteral("http")] = info(QStringLiteral("fp-5"), QStringLiteral("Five"), 150ms);
    instances.add(3).answers[QStringLiteral("http")] = info(QStringLiteral("fp-3"));
    instances.add(40).answers[QStringLiteral("http")] = info(QStringLiteral("fp-40"));
    // Not instances: an oversized body, an empty fingerprint, another status.
    QByteArray oversized = FakeInstance::infoBody(QStringLiteral("fp-7"), QStringLiteral("Big"));
    // The padding goes in right behind the opening brace, so the body stays valid JSON and its
    // size alone can be the reason for refusal. The inserted member is 8 bytes long, and the
    // spaces fill up the rest to 65537, one byte more than 64 KiB.
    oversized.insert(1, QByteArray(65537 - oversized.size() - 8, ' ') + "\"pad\":0,");
    ASSERT_EQ(oversized.size(), 65537);
    instances.add(7).answers[QStringLiteral("http")] = {200, oversized, 0ms};
    instances.add(9).answers[QStringLiteral("http")] = info(QString());
    // The body is a good one with a fingerprint, so the status alone has to rule this instance
    // out.
    instances.add(11).answers[QStringLiteral("http")] = {404, FakeInstance::infoBody(QStringLiteral("fp-11"), {}), 0ms};
    // An alias of the wrong type reads as absent.
    instances.add(13).answers[QStringLiteral("http")] = {
        200,
        QByteArrayLiteral(R"({"fingerprint":"fp-13","alias":42,"deviceType":"mobile","port":1,"protocol":"https"})"),
        0ms};

    ScanLog log;
    const auto scan = log.start(QStringLiteral("127.0.0.20"), instances.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.finished(); }, 20000));

    // The instances at .7, .9 and .11 leave no event of their own, but their addresses still count
    // in the progress of 32.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("r:127.0.0.3"), QStringLiteral("r:127.0.0.5"),
                                       QStringLiteral("r:127.0.0.13"), QStringLiteral("p:32"),
                                       QStringLiteral("r:127.0.0.40"), QStringLiteral("p:64"), QStringLiteral("p:96"),
                                       QStringLiteral("p:128"), QStringLiteral("p:160"), QStringLiteral("p:192"),
                                       QStringLiteral("p:224"), QStringLiteral("p:255"), QStringLiteral("done")}));
    ASSERT_EQ(log.results.size(), 4u);
    // Results follow the event order: 0 is .3, 1 is .5, 2 is .13 and 3 is .40.
    const HttpScanResult &five = log.results[1];
    EXPECT_EQ(five.fingerprint, QStringLiteral("fp-5"));
    EXPECT_EQ(five.alias, QStringLiteral("Five"));
    EXPECT_EQ(five.port, instances.port());
    EXPECT_EQ(five.protocol, QStringLiteral("http"));
    const HttpScanResult &thirteen = log.results[2];
    EXPECT_EQ(thirteen.alias, QStringLiteral("Unknown"));
    EXPECT_EQ(thirteen.deviceModel, QStringLiteral("Unknown"));
    EXPECT_EQ(thirteen.deviceType, TemDeviceType::mobile);
    EXPECT_EQ(thirteen.port, instances.port()) << "the probed port, not the announced one";
    EXPECT_EQ(thirteen.protocol, QStringLiteral("http")) << "the probed scheme, not the announced one";
}

TEST(SubnetScan, OverHttpsProbesOnlyHttps)
{
    Instances instances;
    FakeInstance &both = instances.add(3);
    both.answers[QStringLiteral("http")] = info(QStringLiteral("fp-plain"));
    both.answers[QStringLiteral("https")] = info(QStringLiteral("fp-tls"));

    ScanLog log;
    const auto scan = log.start(QStringLiteral("127.0.0.20"), instances.port(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.finished(); }, 20000));
    ASSERT_EQ(log.results.size(), 1u);
    EXPECT_EQ(log.results[0].fingerprint, QStringLiteral("fp-tls"));
    EXPECT_EQ(log.results[0].protocol, QStringLiteral("https"));
    // The instance would also have answered plain HTTP, so a single recorded request shows that
    // the other scheme was not tried.
    ASSERT_EQ(both.requests.size(), 1u);
    EXPECT_TRUE(both.requests[0].head.contains("GET /api/tembrel/v1/info HTTP/1.1"));
    EXPECT_TRUE(both.requests[0].head.toLower().contains("connection: close"));
}

TEST(SubnetScan, CancelledScanDeliversNothingMore)
{
    Instances instances;
    instances.add(3).answers[QStringLiteral("http")] = info(QStringLiteral("fp-3"));
    // Address .40 falls in the second chunk, which covers .33 to .64. Its 300 ms delay holds that
    // chunk open long enough to cancel it after the first chunk's progress.
    instances.add(40).answers[QStringLiteral("http")] = info(QStringLiteral("fp-40"), {}, 300ms);

    // Cancelled while the second chunk waits for its slow instance.
    ScanLog log;
    std::unique_ptr<SubnetScan> scan = log.start(QStringLiteral("127.0.0.20"), instances.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.events.contains(QStringLiteral("p:32")); }, 10000));
    scan->cancel();
    const QStringList atCancel = log.events;
    // Twice the slow instance's delay, so a result that slipped past the cancel would have arrived
    // by now.
    test::spin(600ms);
    EXPECT_EQ(log.events, atCancel);
    EXPECT_EQ(atCancel, (QStringList{QStringLiteral("r:127.0.0.3"), QStringLiteral("p:32")}));

    // Destroyed in the middle of its first chunk.
    ScanLog dropped;
    instances.add(4).answers[QStringLiteral("http")] = info(QStringLiteral("fp-4"), {}, 300ms);
    scan = dropped.start(QStringLiteral("127.0.0.20"), instances.port());
    // By now .3 has had time to answer, but .4 in the same chunk has not. Results are held back
    // until their chunk is complete, so the log must still be empty when the scan is destroyed.
    test::spin(100ms);
    scan.reset();
    test::spin(600ms);
    EXPECT_TRUE(dropped.events.isEmpty()) << dropped.events.join(u' ').toStdString();
}

TEST(SubnetScan, AddressThatIsNotDottedIpv4EndsAtOnce)
{
    ScanLog log;
    const auto scan = log.start(QStringLiteral("localhost"), 1);
    // Compared without spinning the event loop: the end must be reported during the start itself,
    // with no progress before it.
    EXPECT_EQ(log.events, QStringList{QStringLiteral("done")});
}

TEST(ProbeSingle, TakesTheFirstSchemesAnswerEvenWhenTheSecondAnswersFirst)
{
    Instances instances;
    FakeInstance &both = instances.add(3);
    both.answers[QStringLiteral("http")] = info(QStringLiteral("fp-plain"), QStringLiteral("Plain"), 400ms);
    both.answers[QStringLiteral("https")] = info(QStringLiteral("fp-tls"), QStringLiteral("Tls"));
    // The port typed in the target has to win over the default of 54317 passed below, where no
    // instance was set up.
    const QString target = QStringLiteral("127.0.0.3:%1").arg(instances.port());

    const std::optional<HttpScanResult> plain = test::runTask(probeSingle(target, 54317, 2s));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->protocol, QStringLiteral("http"));
    EXPECT_EQ(plain->fingerprint, QStringLiteral("fp-plain"));
    EXPECT_EQ(plain->ip, QStringLiteral("127.0.0.3"));
    // Two requests show that both schemes were tried, even though one result is returned.
    ASSERT_EQ(both.requests.size(), 2u);
    // The two connections may arrive in either order, so the requests are told apart by scheme and
    // not by position.
    const auto &first = both.requests[0].scheme == QStringLiteral("https") ? both.requests[0] : both.requests[1];
    const auto &second = both.requests[0].scheme == QStringLiteral("https") ? both.requests[1] : both.requests[0];
    EXPECT_GE(first.answeredAtMs, 0);
    // This also shows that the http request was answered: had it been left at -1, it could not be
    // greater than the https time.
    EXPECT_LT(first.answeredAtMs, second.answeredAtMs) << "the https answer came first";

    // The last argument puts https first, which reverses the choice for the same two answers.
    const std::optional<HttpScanResult> tls = test::runTask(probeSingle(target, 54317, 2s, true));
    ASSERT_TRUE(tls);
    EXPECT_EQ(tls->protocol, QStringLiteral("https"));
    EXPECT_EQ(tls->fingerprint, QStringLiteral("fp-tls"));
}

TEST(ProbeSingle, FallsBackToTheOtherSchemeAndUsesTheDefaultPort)
{
    Instances instances;
    FakeInstance &tlsOnly = instances.add(3);
    // No answer is set for http, so that connection is closed without a reply and the probe has to
    // settle for https.
    tlsOnly.answers[QStringLiteral("https")] = info(QStringLiteral("fp-tls"));

    const std::optional<HttpScanResult> found =
        test::runTask(probeSingle(QStringLiteral(" http://127.0.0.3/anything "), instances.port(), 2s));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->protocol, QStringLiteral("https"));
    EXPECT_EQ(found->port, instances.port());

    // Two ways to get nothing: the bracketed IPv6 text is no valid target, and at .4 nobody
    // listens on either scheme.
    EXPECT_FALSE(test::runTask(probeSingle(QStringLiteral("[::1]:80"), instances.port(), 2s)));
    EXPECT_FALSE(test::runTask(probeSingle(QStringLiteral("127.0.0.4"), instances.port(), 2s)));
}

TEST(ProbeSingle, AStopAbortsBothProbesInFlight)
{
    Instances instances;
    FakeInstance &slow = instances.add(3);
    // The answers and the probe's own limit are both set to 60 s, so within the 5 s wait below the
    // stop is what can end the probe.
    slow.answers[QStringLiteral("http")] = info(QStringLiteral("fp-3"), {}, 60s);
    slow.answers[QStringLiteral("https")] = info(QStringLiteral("fp-3"), {}, 60s);
    std::stop_source halt;
    bool done = false;
    std::optional<HttpScanResult> found;
    // The coroutine reaches the captured variables through this closure, so the closure is a named
    // local that stays alive while the task runs.
    auto run = [&]() -> QCoro::Task<> {
        found = co_await probeSingle(QStringLiteral("127.0.0.3"), instances.port(), 60s, false, halt.get_token());
        done = true;
    };
    QCoro::Task<> task = run();
    ASSERT_TRUE(test::waitUntil([&] { return slow.requests.size() == 2; }));

    halt.request_stop();
    // request_stop() runs the registered stop callbacks before it returns. The probe has to resume
    // later from the event loop, otherwise the caller's code would run on in the middle of its own
    // stop call.
    EXPECT_FALSE(done) << "the stop must not resume the probe inside its own call";
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 5s));
    EXPECT_FALSE(found);
}

TEST(ParseProbeTarget, ReadsHostAndPortOfTypedText)
{
    struct Case
    {
        const char *text;
        // No value means that the text is refused. A target whose port has no value is accepted
        // and leaves the choice of port to the caller.
        std::optional<ProbeTarget> expected;
    };
    // The port limits are tried on both sides: 1 and 65535 pass, 0 and 65536 do not. A bad or
    // empty port refuses the whole text and does not fall back to the host alone. A hyphen is
    // allowed inside a host name but not at either end.
    const Case cases[] = {
        {"http://192.168.1.42:8080/x", ProbeTarget{QStringLiteral("192.168.1.42"), 8080}},
        {"192.168.1.42", ProbeTarget{QStringLiteral("192.168.1.42"), std::nullopt}},
        {"  office-pc.local  ", ProbeTarget{QStringLiteral("office-pc.local"), std::nullopt}},
        {"https://host:1", ProbeTarget{QStringLiteral("host"), 1}},
        {"host:65535", ProbeTarget{QStringLiteral("host"), 65535}},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:80a", std::nullopt},
        {"host:", std::nullopt},
        {"[fe80::1]:80", std::nullopt},
        {"fe80::1", std::nullopt},
        {"-host", std::nullopt},
        {"host-", std::nullopt},
        {"ho st", std::nullopt},
        {"http:///path", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseProbeTarget(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(RegisterWithPeer, PostsTheBodyAndTriesTheOtherSchemeOnRefusal)
{
    Instances instances;
    FakeInstance &peer = instances.add(3);
    // Registration starts with the scheme it is given. The 400 counts as a refusal, so the https
    // attempt must follow and its 200 decides the result.
    peer.answers[QStringLiteral("http")] = {400, QByteArrayLiteral(R"({"error":"bad"})"), 0ms};
    peer.answers[QStringLiteral("https")] = {200, QByteArrayLiteral("{}"), 0ms};
    const Json body = Json{{"alias", "Ana"}, {"port", 54317}};

    EXPECT_TRUE(
        test::runTask(registerWithPeer(QStringLiteral("127.0.0.3"), instances.port(), QStringLiteral("http"), body)));
    ASSERT_EQ(peer.requests.size(), 2u);
    EXPECT_EQ(peer.requests[0].scheme, QStringLiteral("http"));
    EXPECT_EQ(peer.requests[1].scheme, QStringLiteral("https"));
    // Lowered as a whole because header names may be sent in any case; the expected texts are in
    // lower case for the same reason.
    const QByteArray head = peer.requests[1].head.toLower();
    EXPECT_TRUE(head.startsWith("post /api/tembrel/v1/register http/1.1"));
    EXPECT_TRUE(head.contains("content-type: application/json"));
    EXPECT_TRUE(head.contains("connection: close"));
    EXPECT_EQ(peer.requests[1].body, QByteArrayLiteral(R"({"alias":"Ana","port":54317})"));

    // Now both schemes refuse, so starting with https fails on either one. The call after it fails
    // because nobody listens at .4.
    peer.answers[QStringLiteral("https")].status = 400;
    EXPECT_FALSE(
        test::runTask(registerWithPeer(QStringLiteral("127.0.0.3"), instances.port(), QStringLiteral("https"), body)));
    EXPECT_FALSE(
        test::runTask(registerWithPeer(QStringLiteral("127.0.0.4"), instances.port(), QStringLiteral("http"), body)));
}

TEST(RegisterWithPeer, AStopAbortsTheRequestInFlightAndTriesNoOtherScheme)
{
    Instances instances;
    FakeInstance &peer = instances.add(3);
    peer.answers[QStringLiteral("http")] = {200, QByteArrayLiteral("{}"), 60s};
    peer.answers[QStringLiteral("https")] = {200, QByteArrayLiteral("{}"), 60s};
    const Json body{{"alias", "Ana"}};
    std::stop_source halt;
    bool done = false;
    // Starts as true, so the false expected at the end can only come from the finished call.
    bool registered = true;
    auto run = [&]() -> QCoro::Task<> {
        registered = co_await registerWithPeer(QStringLiteral("127.0.0.3"), instances.port(), QStringLiteral("http"),
                                               body, halt.get_token());
        done = true;
    };
    QCoro::Task<> task = run();
    ASSERT_TRUE(test::waitUntil([&] { return !peer.requests.empty(); }));

    halt.request_stop();
    EXPECT_FALSE(done) << "the stop must not resume the request inside its own call";
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 5s));
    EXPECT_FALSE(registered);
    // The aborted attempt must not be taken for a refusal, which would have brought a second
    // request over https.
    EXPECT_EQ(peer.requests.size(), 1u);
}

TEST(IsReachable, AnyTwoHundredStatusOnEitherScheme)
{
    Instances instances;
    FakeInstance &peer = instances.add(3);
    // Nothing is set for http, so the check that starts there is cut off and has to go on to
    // https. A 204 with an empty body is enough.
    peer.answers[QStringLiteral("https")] = {204, {}, 0ms};
    EXPECT_TRUE(test::runTask(isReachable(QStringLiteral("127.0.0.3"), instances.port(), QStringLiteral("http"))));
    // Both schemes answer here, but with 500 and 404: an answer outside the 200 range does not
    // make the peer reachable.
    peer.answers[QStringLiteral("https")] = {500, {}, 0ms};
    peer.answers[QStringLiteral("http")] = {404, {}, 0ms};
    EXPECT_FALSE(test::runTask(isReachable(QStringLiteral("127.0.0.3"), instances.port(), QStringLiteral("https"))));
    EXPECT_FALSE(test::runTask(isReachable(QStringLiteral("127.0.0.4"), instances.port(), QStringLiteral("http"))));
}

} // namespace
} // namespace tembrel
