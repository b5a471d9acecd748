#include "core/services/discovery/service/discovery_service.h"
#include "platform/async/sleep.h"
#include "tests/app/core/services/discovery/service/fake_instance.h"
#include "tests/app/core/services/discovery/service/fake_transport.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::FakeTransport;

// One call of the registerWith callback, kept with its body so that tests can compare the exact
// JSON a peer would receive.
struct Registration
{
    QString address;
    int port;
    QString protocol;
    Json body;
};

// Timers that stay out of the way unless a test shortens them.
DiscoveryServiceTimings quietTimings()
{
    // Fields not set below keep their defaults, among them the merge probe throttle, the answer
    // budgets and the table size, so a test about one of those limits sets its own value.
    DiscoveryServiceTimings timings;
    timings.startRetry = 1h;
    timings.scanInterval = 1h;
    timings.startupRescans = {1h, 1h};
    timings.cleanupInterval = 1h;
    timings.livenessFast = 1h;
    timings.livenessSlow = 1h;
    timings.networkCheck = 1h;
    // Five entries without delay make the start-up burst five announcements that go out as soon as
    // the event loop runs; tests that count broadcasts rely on this 5.
    timings.startupBurst = {0ms, 0ms, 0ms, 0ms, 0ms};
    return timings;
}

// The fingerprint "fp-self" is how the service knows its own datagrams, so no test peer may use it
// unless it means to be ignored.
LocalDeviceInfo identity(const QString &alias = QStringLiteral("Ana"))
{
    LocalDeviceInfo info;
    info.alias = alias;
    info.deviceModel = QStringLiteral("Debian GNU/Linux 12");
    info.fingerprint = QStringLiteral("fp-self");
    info.emoji = QStringLiteral("🦊");
    info.colorTag = QStringLiteral("0686D4");
    return info;
}

// With announce true the message asks for an answer; with false it is itself an answer, which the
// service merges without replying. No emoji is set, so a test can check that an earlier one
// survives the merge.
AnnounceMessage peerAnnounce(const QString &fingerprint, const QString &alias = QStringLiteral("Peer"),
                             bool announce = true)
{
    AnnounceMessage message;
    message.alias = alias;
    message.deviceType = TemDeviceType::desktop;
    message.fingerprint = fingerprint;
    message.port = 54317;
    message.protocol = QStringLiteral("http");
    message.version = QStringLiteral("1.0");
    message.announce = announce;
    return message;
}

// The fingerprint is the caller's choice and need not match the peer announced at that address,
// which lets a test have another instance answer there.
HttpScanResult probeResult(const QString &ip, const QString &fingerprint, const QString &alias = QStringLiteral("Peer"))
{
    HttpScanResult result;
    result.ip = ip;
    result.port = 54317;
    result.fingerprint = fingerprint;
    result.alias = alias;
    result.deviceModel = QStringLiteral("Unknown");
    result.deviceType = TemDeviceType::desktop;
    result.protocol = QStringLiteral("http");
    result.version = QStringLiteral("1.0");
    return result;
}

// A peer as it registers over HTTP: plain HTTP on the default port.
PeerIdentity registering(const QString &alias, const QString &fingerprint)
{
    PeerIdentity peer;
    peer.alias = alias;
    peer.fingerprint = fingerprint;
    peer.port = 54317;
    peer.protocol = QStringLiteral("http");
    return peer;
}

// A lookup key for resolveLatest(), which also finds peers the published list hides. For a
// fingerprint that is not in the table the result has an empty ip, and the tests use that to prove
// absence.
DiscoveredDevice byFingerprint(const QString &fingerprint)
{
    DiscoveredDevice device;
    device.fingerprint = fingerprint;
    return device;
}

// The lookup key for peers that gave no fingerprint and are therefore filed under their address.
DiscoveredDevice byIp(const QString &ip)
{
    DiscoveredDevice device;
    device.ip = ip;
    return device;
}

// The service's callbacks point back into this fixture, and the fields declared after `service`
// are destroyed before it. TearDown() therefore stops the service while the fixture is still
// whole; a new field used by a callback falls under the same rule.
class DiscoveryServiceTest : public ::testing::Test
{
protected:
    // Builds the service but does not start it. The timings are handed over here, so later edits
    // to the caller's copy have no effect, whereas the callbacks read scanAddresses, scanPort, the
    // hold flags and probeAnswers at the moment they are called, so those may change during a
    // test.
    DiscoveryService &make(DiscoveryServiceTimings timings = quietTimings())
    {
        DiscoveryHttp http;
        http.scan = [this](const QString &localIp, SubnetScan::ProgressHandler progress, bool useHttps) {
            scans.push_back(localIp);
            scanHttps.push_back(useHttps);
            // A real SubnetScan runs here, over plain HTTP whatever useHttps says; the flag is
            // only recorded. With scanAddresses empty, as it is by default, the scan finishes
            // without contacting anyone.
            return std::make_unique<SubnetScan>(scanAddresses, std::move(progress), QStringList{QStringLiteral("http")},
                                                scanPort);
        };
        // The target and the stop token are taken by value because this is a coroutine: its frame
        // must own them while it is suspended in the wait below.
        http.probe = [this](QString target, int, std::chrono::milliseconds, bool,
                            std::stop_token halt) -> QCoro::Task<std::optional<HttpScanResult>> {
            // Recorded before the wait, so a held probe counts from the moment it starts. The
            // tests on probes in flight depend on that.
            probes.append(target);
            probeHalts.push_back(halt);
            if (holdProbes)
                co_await sleepFor(1h, probeRelease.get_token());
            // An address without an entry yields an empty optional, which the service takes as no
            // answer. Peers are thus unreachable unless a test adds an answer for them.
            co_return probeAnswers.value(target);
        };
        http.registerWith = [this](QString address, int port, QString protocol, Json body,
                                   std::stop_token) -> QCoro::Task<bool> {
            // Recorded before the wait for the same reason as the probes: registrations.size()
            // counts those begun, not those completed.
            registrations.push_back({address, port, protocol, body});
            if (holdRegistrations)
                co_await sleepFor(1h, probeRelease.get_token());
            co_return true;
        };
        // The clock reads the fixture's `now` on each call, so assigning to it moves the service's
        // time at once without any waiting.
        service = std::make_unique<DiscoveryService>(transport, timings, http, [this] { return now; });
        // Subscribing before the start means that the first state the start publishes is captured
        // too, even when the start fails.
        subscription = service->stream().subscribe(service.get(),
                                                   [this](const DiscoveryState &state) { states.push_back(state); });
        return *service;
    }

    // Held probes and registrations would otherwise sleep for an hour, so they are released first
    // and given a turn of the event loop to finish. Only then is the service stopped, unless the
    // test never made one or has already stopped it.
    void TearDown() override
    {
        probeRelease.request_stop();
        settle();
        if (service && !service->isStopped())
            test::runTask(service->stop());
    }

    // Returns once start() has completed, but the burst, the scan and the deliveries it sets off
    // may still be pending; call settle() before checking them.
    void startService() { test::runTask(service->start(identity())); }

    // Lets queued deliveries and spawned coroutines run.
    static void settle() { test::spin(30ms); }

    // Keeps the order of the published list, so comparisons against it check the sorting as well
    // as the contents. Hidden peers do not appear.
    QStringList shownFingerprints() const
    {
        QStringList shown;
        for (const DiscoveredDevice &device : service->currentState().devices)
            shown.append(device.fingerprint);
        return shown;
    }

    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // A fixed start keeps runs identical, and since time does not creep forward by itself, limits
    // can be checked to the millisecond on either side.
    Timestamp now = Timestamp::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    std::unique_ptr<DiscoveryService> service;
    Subscription subscription;
    std::vector<DiscoveryState> states;
    QStringList scans;
    std::vector<bool> scanHttps;
    QStringList scanAddresses;
    quint16 scanPort = 1;
    QStringList probes;
    // The stop token handed to each probe, in the same order as `probes`, so that a test can see
    // whether the service has asked a probe to end.
    std::vector<std::stop_token> probeHalts;
    QHash<QString, std::optional<HttpScanResult>> probeAnswers;
    // While set, probes and registrations wait for the release before they answer.
    bool holdProbes = false;
    bool holdRegistrations = false;
    // Shared by probes and registrations. A stop request cannot be taken back, so after the
    // release every later wait ends at once, even while a hold flag is still set.
    std::stop_source probeRelease;
    std::vector<Registration> registrations;
};

TEST_F(DiscoveryServiceTest, StartAnnouncesScansAndPublishesAnEmptyState)
{
    make();
    // A peer that registered before the start is in the table, but the start's own state lists nobody.
    service->registerPeerFromHttp(registering(QStringLiteral("Early"), QStringLiteral("fp-early")),
                                  QStringLiteral("192.168.1.30"));
    settle();
    // Drops the states published for the early registration, so that states.front() below is the
    // first one from the start itself.
    states.clear();
    startService();
    settle();
    EXPECT_EQ(transport->starts, 1);
    ASSERT_TRUE(transport->current);
    EXPECT_EQ(transport->current->alias, QStringLiteral("Ana"));
    EXPECT_EQ(transport->current->protocol, QStringLiteral("http"));
    EXPECT_EQ(transport->broadcasts.size(), 5u) << "the start-up burst";
    // The fake transport's default local address, from which the other tests derive their /24 and
    // /16 neighbours.
    EXPECT_EQ(scans, QStringList{QStringLiteral("192.168.1.20")});
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.front().devices.isEmpty());
    EXPECT_EQ(states.front().localIp, QStringLiteral("192.168.1.20"));
    EXPECT_FALSE(states.front().error);
    ASSERT_TRUE(states.back().httpScan);
    EXPECT_FALSE(states.back().httpScan->scanning) << "the empty scan has finished";
}

TEST_F(DiscoveryServiceTest, AnnouncementIsAnsweredOnceByMulticastAndRegistrationWithinTheThrottle)
{
    make();
    startService();
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    settle();

    EXPECT_EQ(shownFingerprints(), QStringList{QStringLiteral("fp-b")});
    ASSERT_EQ(transport->answers().size(), 1u);
    EXPECT_EQ(transport->answers()[0].alias, QStringLiteral("Ana"));
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].address, QStringLiteral("192.168.1.30"));
    EXPECT_EQ(registrations[0].port, 54317);
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(json::dump(registrations[0].body),
              R"({"alias":"Ana","fingerprint":"fp-self","deviceModel":"Debian GNU/Linux 12","deviceType":"desktop",)"
              R"("port":54317,"protocol":"http","emoji":"🦊","colorTag":"0686D4","avatarHash":""})");
    EXPECT_TRUE(probes.isEmpty()) << "a peer on the local /24 is not probed on arrival";

    // The 2 s run from the last answer, not from the last announcement. At 1999 ms the peer is
    // held back, and that attempt does not restart the window, so one more millisecond, 2000 ms
    // exactly, is enough for the next answer.
    now = now + 1999ms;
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    settle();
    EXPECT_EQ(transport->answers().size(), 1u) << "within 2 s";
    now = now + 1ms;
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    settle();
    EXPECT_EQ(transport->answers().size(), 2u) << "2 s later";
    EXPECT_EQ(registrations.size(), 2u);

    // An answer is merged, never answered; our own datagram is ignored.
    transport->deliver(peerAnnounce(QStringLiteral("fp-c"), QStringLiteral("Cid"), false),
                       QStringLiteral("192.168.1.31"));
    transport->deliver(peerAnnounce(QStringLiteral("fp-self"), QStringLiteral("Me")), QStringLiteral("192.168.1.32"));
    settle();
    EXPECT_EQ(shownFingerprints(), (QStringList{QStringLiteral("fp-b"), QStringLiteral("fp-c")}));
    EXPECT_EQ(transport->answers().size(), 2u);
}

TEST_F(DiscoveryServiceTest, AdmissionVisibilityAndRegistrations)
{
    transport->address = QStringLiteral("10.0.1.2");
    make();
    startService();

    // Same private /16: kept, probed at once, hidden until a probe succeeds.
    transport->deliver(peerAnnounce(QStringLiteral("fp-far")), QStringLiteral("10.0.5.7"));
    // Outside: dropped.
    transport->deliver(peerAnnounce(QStringLiteral("fp-out")), QStringLiteral("8.8.8.8"));
    settle();
    // probeAnswers is empty, so this probe fails and the peer is marked unreachable. Beyond the
    // local /24 that keeps it out of the published list, although resolveLatest() still finds it.
    EXPECT_EQ(probes, QStringList{QStringLiteral("10.0.5.7")});
    EXPECT_TRUE(shownFingerprints().isEmpty());
    const DiscoveredDevice far = service->resolveLatest(byFingerprint(QStringLiteral("fp-far")));
    EXPECT_EQ(far.ip, QStringLiteral("10.0.5.7"));
    EXPECT_EQ(far.isReachable(), false);
    EXPECT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-out"))).ip, QString());

    // A confirmed registration passes admission and shows as reachable.
    PeerIdentity sender;
    sender.alias = QStringLiteral("Remote");
    sender.version = QStringLiteral("1.0");
    sender.deviceType = TemDeviceType::mobile;
    sender.fingerprint = QStringLiteral("fp-out");
    sender.port = 54317;
    sender.protocol = QStringLiteral("https");
    // The same fingerprint and address were dropped a moment ago as an announcement; being
    // confirmed is what lets them in. There is no settle() before the next check because the
    // registration takes effect within the call.
    service->registerPeerFromHttp(sender, QStringLiteral("8.8.8.8"), true);
    EXPECT_EQ(shownFingerprints(), QStringList{QStringLiteral("fp-out")});
    const DiscoveredDevice remote = service->currentState().devices.front();
    EXPECT_EQ(remote.deviceType, TemDeviceType::mobile);
    EXPECT_EQ(remote.protocol, QStringLiteral("https"));
    EXPECT_EQ(remote.version, QStringLiteral("1.0"));

    // A registration that does not say where it came from is not listed at all.
    sender.fingerprint = QStringLiteral("fp-nowhere");
    // A missing address and an empty one are treated alike, and being confirmed does not make up
    // for either.
    service->registerPeerFromHttp(sender, std::nullopt, true);
    service->registerPeerFromHttp(sender, QString(), false);
    EXPECT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-nowhere"))).ip, QString());
    EXPECT_EQ(service->currentState().devices.size(), 1);

    // A peer without a fingerprint is keyed by its address.
    sender.fingerprint.clear();
    service->registerPeerFromHttp(sender, QStringLiteral("10.0.1.9"));
    EXPECT_EQ(service->resolveLatest(byIp(QStringLiteral("10.0.1.9"))).alias, QStringLiteral("Remote"));
}

TEST_F(DiscoveryServiceTest, MergeKeepsEmojiAndReachabilityOnlyAtTheSameAddressAndProbesAliasChanges)
{
    make();
    startService();
    AnnounceMessage first = peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bea"));
    first.emoji = QStringLiteral("🐝");
    transport->deliver(first, QStringLiteral("192.168.1.30"));
    settle();
    // Has to be in place before the alias changes: the probe that follows would otherwise find no
    // answer and mark the peer unreachable.
    probeAnswers.insert(QStringLiteral("192.168.1.30"),
                        probeResult(QStringLiteral("192.168.1.30"), QStringLiteral("fp-b"), QStringLiteral("Bee")));
    // The alias change is probed once per 5 s per address; the probe's answer is merged as reachable.
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bee")), QStringLiteral("192.168.1.30"));
    settle();
    // Another alias change at the same address while the clock stands still, so the 5 s throttle
    // suppresses the probe and the count stays at 1. The new alias is still merged, which makes
    // the later "Bee" a change again.
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bea")), QStringLiteral("192.168.1.30"));
    settle();
    EXPECT_EQ(probes.size(), 1);
    DiscoveredDevice latest = service->resolveLatest(byFingerprint(QStringLiteral("fp-b")));
    EXPECT_EQ(latest.emoji, QStringLiteral("🐝")) << "kept from the earlier announcement";
    EXPECT_EQ(latest.isReachable(), true) << "kept at the same address";

    now = now + 5001ms;
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bee")), QStringLiteral("192.168.1.30"));
    settle();
    EXPECT_EQ(probes.size(), 2);

    // The alias stays "Bee" so that no alias probe is due at the new address. Such a probe would
    // go unanswered and turn the expected unknown state into unreachable.
    transport->deliver(peerAnnounce(QStringLiteral("fp-b"), QStringLiteral("Bee")), QStringLiteral("192.168.1.31"));
    settle();
    // The key still carries the old address; the entry is found by its fingerprint and comes back
    // with the new one.
    latest = service->resolveLatest(latest);
    EXPECT_EQ(latest.ip, QStringLiteral("192.168.1.31"));
    // Reachability has three values: true after an answer, false after a failed probe, and nullopt
    // when nothing is known about the current address.
    EXPECT_EQ(latest.isReachable(), std::nullopt) << "another address loses the reachability times";
}

TEST_F(DiscoveryServiceTest, PeersExpireAfterTheirTimeToLive)
{
    DiscoveryServiceTimings timings = quietTimings();
    // The cleanup timer runs in real time, so each 30 ms settle() after a clock change leaves room
    // for a pass that sees the new time.
    timings.cleanupInterval = 10ms;
    make(timings);
    startService();
    transport->deliver(peerAnnounce(QStringLiteral("fp-b")), QStringLiteral("192.168.1.30"));
    service->registerPeerFromHttp(registering(QStringLiteral("Confirmed"), QStringLiteral("fp-c")),
                                  QStringLiteral("192.168.1.31"), true);
    settle();
    ASSERT_EQ(service->currentState().devices.size(), 2);

    // Ages from here on: at 20.000 s both peers remain, at 20.001 s the unconfirmed fp-b goes, at
    // 80.000 s the confirmed fp-c remains, and at 80.001 s it goes too. A peer expires when its
    // age exceeds the limit, not when it reaches it.
    now = now + 20s;
    settle();
    EXPECT_EQ(service->currentState().devices.size(), 2) << "exactly 20 s is not expired";
    now = now + 1ms;
    settle();
    EXPECT_EQ(shownFingerprints(), QStringList{QStringLiteral("fp-c")});
    now = now + 59999ms;
    settle();
    EXPECT_EQ(shownFingerprints(), QStringList{QStringLiteral("fp-c")}) << "confirmed peers live 80 s";
    now = now + 1ms;
    settle();
    EXPECT_TRUE(shownFingerprints().isEmpty());
    // The last removal has to be published as well, or subscribers would go on showing a peer that
    // the table no longer holds.
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.back().devices.isEmpty());
}

TEST_F(DiscoveryServiceTest, ChangedLocalAddressClearsTheTableBurstsAndRescans)
{
    DiscoveryServiceTimings timings = quietTimings();
    timings.networkCheck = 10ms;
    make(timings);
    startService();
    transport->deliver(peerAnnounce(QStringLiteral("fp-b")), QStringLiteral("192.168.1.30"));
    settle();
    ASSERT_EQ(shownFingerprints().size(), 1);
    const std::size_t sentBefore = transport->broadcasts.size();
    const qsizetype scansBefore = scans.size();

    // The address the fake reports from its next refresh on. The rescan timers are set to an hour,
    // so a further scan can only come from the network check noticing the change.
    transport->nextAddress = QStringLiteral("10.0.0.5");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scans.size() > scansBefore; }, 2000));
    settle();
    EXPECT_TRUE(shownFingerprints().isEmpty());
    EXPECT_EQ(scans.back(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(transport->broadcasts.size() - sentBefore, 5u) << "the start-up burst again";
    // Searches all states because scan progress may be published after the one that cleared the
    // table, so its position is not fixed.
    const auto cleared = std::find_if(states.begin(), states.end(), [](const DiscoveryState &state) {
        return state.localIp == QStringLiteral("10.0.0.5") && state.devices.isEmpty();
    });
    EXPECT_NE(cleared, states.end());
    EXPECT_FALSE(transport->refreshes.empty());
    EXPECT_FALSE(transport->refreshes.front()) << "the periodic check does not force";
}

TEST_F(DiscoveryServiceTest, StartupBurstAnnouncesWhatIsCurrentAtEachSend)
{
    DiscoveryServiceTimings timings = quietTimings();
    // Three sends, spread out so that the protocol can change between the first and the second.
    // The switch to HTTPS sends one announcement of its own, which is why the test waits for 1 + 1
    // + 2 = 4.
    timings.startupBurst = {0ms, 300ms, 300ms};
    make(timings);
    startService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transport->broadcasts.empty(); }, 2000));
    // A receiver that switches to HTTPS early in the burst must not be announced as plain HTTP afterwards.
    service->setUseHttps(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->broadcasts.size() >= 4; }, 3000));
    settle();
    EXPECT_EQ(transport->broadcasts.front().protocol, QStringLiteral("http"));
    for (std::size_t i = 1; i < transport->broadcasts.size(); ++i)
        EXPECT_EQ(transport->broadcasts[i].protocol, QStringLiteral("https")) << "send " << i;
}

TEST_F(DiscoveryServiceTest, FailedStartIsPublishedAndRetried)
{
    DiscoveryServiceTimings timings = quietTimings();
    timings.startRetry = 20ms;
    transport->startFailure = QStringLiteral("Failed to bind multicast sockets: no room");
    make(timings);
    startService();
    settle();
    ASSERT_FALSE(states.empty());
    // The first state is checked rather than the last because the 20 ms retry may already have
    // failed again during settle().
    EXPECT_EQ(states.front().error, QStringLiteral("Failed to bind multicast sockets: no room"));
    EXPECT_FALSE(states.front().httpScan);
    EXPECT_FALSE(service->isStarted());

    // Nothing calls start() again; the service's own retry has to pick up the change. How many
    // retries fit in depends on real time, hence the lower bound on the count below.
    transport->startFailure.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->isStarted(); }, 2000));
    EXPECT_GE(transport->starts, 2);
}

TEST_F(DiscoveryServiceTest, IdentityAndProtocolChangesReachTheTransportAndKnownPeers)
{
    make();
    startService();
    transport->deliver(peerAnnounce(QStringLiteral("fp-b")), QStringLiteral("192.168.1.30"));
    settle();
    // Forgets the registration that answered the announcement, so the one counted below must come
    // from updateSelf().
    registrations.clear();

    LocalDeviceInfo renamed = identity(QStringLiteral("Ana 2"));
    test::runTask(service->updateSelf(renamed));
    settle();
    EXPECT_EQ(transport->current->alias, QStringLiteral("Ana 2"));
    ASSERT_EQ(transport->bursts.size(), 1u);
    // The changed identity is sent as a burst of 5 at 100 ms, which the fake records as a single
    // request to the transport and not as separate broadcasts.
    EXPECT_EQ(transport->bursts[0], std::make_pair(5, std::chrono::milliseconds(100)));
    ASSERT_EQ(registrations.size(), 1u);
    // Here port and protocol come last, unlike in the body that answers an announcement, where
    // they precede the emoji. The exact comparison holds each of the two orders in place.
    EXPECT_EQ(json::dump(registrations[0].body),
              R"({"alias":"Ana 2","fingerprint":"fp-self","deviceModel":"Debian GNU/Linux 12","deviceType":"desktop",)"
              R"("emoji":"🦊","colorTag":"0686D4","avatarHash":"","port":54317,"protocol":"http"})");

    // The model alone is no announced change.
    renamed.deviceModel = QStringLiteral("Other");
    test::runTask(service->updateSelf(renamed));
    EXPECT_EQ(transport->bursts.size(), 1u);

    const std::size_t sent = transport->broadcasts.size();
    service->setUseHttps(true);
    // Repeating the current value must do nothing: the broadcast count below rises by one for the
    // two calls.
    service->setUseHttps(true);
    EXPECT_EQ(transport->current->protocol, QStringLiteral("https"));
    ASSERT_EQ(transport->broadcasts.size(), sent + 1);
    EXPECT_EQ(transport->broadcasts.back().protocol, QStringLiteral("https"));

    service->rescan();
    settle();
    EXPECT_TRUE(scanHttps.back());
    EXPECT_TRUE(transport->refreshes.back()) << "a rescan forces a network refresh";
}

TEST_F(DiscoveryServiceTest, LivenessPassMarksPeersThatNoLongerAnswerAndFollowsAnotherAtTheirAddress)
{
    DiscoveryServiceTimings timings = quietTimings();
    // Peers in the local /24 are not probed on arrival, so with this timer shortened the probes
    // counted below come from the liveness pass.
    timings.livenessFast = 50ms;
    make(timings);
    startService();
    transport->deliver(peerAnnounce(QStringLiteral("fp-b")), QStringLiteral("192.168.1.30"));
    transport->deliver(peerAnnounce(QStringLiteral("fp-c")), QStringLiteral("192.168.1.31"));
    // Three outcomes follow from two addresses: .30 does not answer, so fp-b is unreachable; .31
    // answers as fp-d, so fp-c is unreachable as well and fp-d joins the table as reachable.
    probeAnswers.insert(QStringLiteral("192.168.1.31"),
                        probeResult(QStringLiteral("192.168.1.31"), QStringLiteral("fp-d"), QStringLiteral("Dan")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return probes.size() >= 2; }, 2000));
    settle();

    EXPECT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-b"))).isReachable(), false);
    EXPECT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-c"))).isReachable(), false)
        << "another instance answers at its address";
    const DiscoveredDevice dan = service->resolveLatest(byFingerprint(QStringLiteral("fp-d")));
    EXPECT_EQ(dan.alias, QStringLiteral("Dan"));
    EXPECT_EQ(dan.isReachable(), true);
    EXPECT_EQ(shownFingerprints(),
              (QStringList{QStringLiteral("fp-d"), QStringLiteral("fp-b"), QStringLiteral("fp-c")}))
        << "same /24: shown while unreachable, sorted by name";
}

TEST_F(DiscoveryServiceTest, ScanResultsAreMergedAsReachableAndAnswered)
{
    // Port 0 lets the system pick a free port, so scanPort can be read only once the instance is
    // listening.
    test::FakeInstance instance(QStringLiteral("127.0.0.3"), 0);
    instance.answers[QStringLiteral("http")] = {
        200, test::FakeInstance::infoBody(QStringLiteral("fp-scan"), QStringLiteral("Scanned")), 0ms};
    // Nobody is set up at the second address. It shows that a miss still counts as probed, giving
    // 2 probed and 1 found.
    scanAddresses = {QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")};
    scanPort = instance.serverPort();
    // Puts the scanned loopback addresses in the service's own /24.
    transport->address = QStringLiteral("127.0.0.20");
    make();
    startService();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownFingerprints().isEmpty(); }, 5000));
    settle();
    EXPECT_EQ(shownFingerprints(), QStringList{QStringLiteral("fp-scan")});
    EXPECT_EQ(service->currentState().devices.front().isReachable(), true);
    // A peer found by the scan is answered like one that announced itself: one registration and
    // one multicast answer.
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].address, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(transport->answers().size(), 1u);
    ASSERT_TRUE(states.back().httpScan);
    EXPECT_EQ(states.back().httpScan->probed, 2);
    EXPECT_FALSE(states.back().httpScan->scanning);
}

TEST_F(DiscoveryServiceTest, AFullTableDropsTheOldestUnconfirmedPeerFirst)
{
    DiscoveryServiceTimings timings = quietTimings();
    // Room for the two confirmed peers and two more. Of the ten that follow, fp-0 and fp-1 fill
    // the table, fp-2 pushes out fp-0, and so on until fp-8 and fp-9 remain.
    timings.maxPeers = 4;
    make(timings);
    startService();
    // Confirmed both ways: added by the user, and answering the probe of a peer beyond the local /24.
    service->registerPeerFromHttp(registering(QStringLiteral("Added"), QStringLiteral("fp-added")),
                                  QStringLiteral("192.168.1.40"), true);
    probeAnswers.insert(QStringLiteral("192.168.5.7"),
                        probeResult(QStringLiteral("192.168.5.7"), QStringLiteral("fp-probed"), QStringLiteral("Far")));
    transport->deliver(peerAnnounce(QStringLiteral("fp-probed"), QStringLiteral("Far")), QStringLiteral("192.168.5.7"));
    settle();
    ASSERT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-probed"))).isReachable(), true);

    // The log goes to standard output, so it is captured from here until GetCapturedStdout(),
    // which also ends the capture.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 10; ++i) {
        // One second apart, the peers have distinct ages and "oldest" is unambiguous. The flood
        // spans 10 s, short of the 20 s lifetime, so expiry plays no part.
        now = now + 1s;
        transport->deliver(peerAnnounce(QStringLiteral("fp-%1").arg(i), QStringLiteral("Made up %1").arg(i)),
                           QStringLiteral("192.168.1.%1").arg(100 + i));
        settle();
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(service->peerCount(), 4);
    EXPECT_EQ(shownFingerprints(), (QStringList{QStringLiteral("fp-added"), QStringLiteral("fp-probed"),
                                                QStringLiteral("fp-8"), QStringLiteral("fp-9")}));
    const std::string full = "[Tembrel/discovery] peer table full (4 entries)";
    const std::size_t first = console.find(full);
    EXPECT_NE(first, std::string::npos) << console;
    // Searching again from just past the first match proves there is no second one. If the first
    // search fails, npos + 1 wraps to 0 and the whole text is searched again, which does no harm.
    EXPECT_EQ(console.find(full, first + 1), std::string::npos) << "one line for the whole flood";
}

TEST_F(DiscoveryServiceTest, AnswersAreBoundedPerSourceAddressAndInTotal)
{
    DiscoveryServiceTimings timings = quietTimings();
    // The clock stands still during both floods, so nothing refills: the single address uses its
    // burst of 2, and the many addresses share the remaining 5 - 2 = 3.
    timings.answers = {.perSourceBurst = 2, .perSourcePerSecond = 1, .totalBurst = 5, .totalPerSecond = 5};
    make(timings);
    startService();
    testing::internal::CaptureStdout();
    // One address naming a new peer in every datagram gets its own burst only.
    for (int i = 0; i < 20; ++i)
        transport->deliver(peerAnnounce(QStringLiteral("fp-one-%1").arg(i)), QStringLiteral("192.168.1.30"));
    settle();
    EXPECT_EQ(registrations.size(), 2u);
    EXPECT_EQ(transport->answers().size(), 2u);
    // Many addresses share the total.
    for (int i = 0; i < 20; ++i)
        transport->deliver(peerAnnounce(QStringLiteral("fp-many-%1").arg(i)),
                           QStringLiteral("192.168.1.%1").arg(100 + i));
    settle();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(registrations.size(), 5u);
    EXPECT_EQ(transport->answers().size(), 5u);
    EXPECT_EQ(service->peerCount(), 40) << "held back from answers, not from the table";
    const std::string line = "[Tembrel/discovery] answer rate reached: ";
    const std::size_t first = console.find(line);
    EXPECT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find(line, first + 1), std::string::npos) << "one line, never one per datagram";

    // A second later each budget has refilled by its rate: a peer held back is answered at its next announcement.
    now = now + 1s;
    // After 1 s the source has regained 1 answer and the total 5. fp-one-19 was never answered, so
    // the 2 s throttle per peer does not hold it back either, and it becomes the sixth
    // registration.
    transport->deliver(peerAnnounce(QStringLiteral("fp-one-19")), QStringLiteral("192.168.1.30"));
    settle();
    ASSERT_EQ(registrations.size(), 6u);
    EXPECT_EQ(registrations.back().address, QStringLiteral("192.168.1.30"));
}

TEST_F(DiscoveryServiceTest, AnswersWaitWhileTooManyRegistrationsAreUnderWay)
{
    DiscoveryServiceTimings timings = quietTimings();
    timings.maxRegistrationsInFlight = 3;
    make(timings);
    startService();
    holdRegistrations = true;
    for (int i = 0; i < 10; ++i)
        transport->deliver(peerAnnounce(QStringLiteral("fp-%1").arg(i)), QStringLiteral("192.168.1.%1").arg(100 + i));
    settle();
    EXPECT_EQ(registrations.size(), 3u);
    // The multicast answer is withheld together with the registration, so the limit of 3 covers
    // both.
    EXPECT_EQ(transport->answers().size(), 3u);

    // Once they have ended, a peer held back is answered at its next announcement.
    probeRelease.request_stop();
    settle();
    // fp-9 was among the seven held back and has no answer on record. It can therefore be answered
    // now, although the clock has not moved.
    transport->deliver(peerAnnounce(QStringLiteral("fp-9")), QStringLiteral("192.168.1.109"));
    settle();
    ASSERT_EQ(registrations.size(), 4u);
    EXPECT_EQ(registrations.back().address, QStringLiteral("192.168.1.109"));
}

// Peers beyond the local /24, one per address as from a flood across the private /16.
TEST_F(DiscoveryServiceTest, MergeProbesAreBoundedAndAPeerHeldBackIsProbedWhenHeardAgain)
{
    transport->address = QStringLiteral("10.0.1.2");
    DiscoveryServiceTimings timings = quietTimings();
    // Of 4 probes at once, peers heard for the first time may take 2. The memory of 6 addresses
    // caps how many can be probed within one throttle period.
    timings.mergeProbes = {.maxInFlight = 4, .maxInFlightForNew = 2, .maxRemembered = 6};
    make(timings);
    startService();
    holdProbes = true;
    // Both the fingerprint and the third octet come from n, so each n is one peer in a /24 of its
    // own, beyond the local one.
    const auto announceFar = [&](int n) {
        transport->deliver(peerAnnounce(QStringLiteral("fp-far-%1").arg(n)), QStringLiteral("10.0.%1.7").arg(n));
    };
    testing::internal::CaptureStdout();
    for (int n = 10; n < 30; ++n)
        announceFar(n);
    settle();
    EXPECT_EQ(probes, (QStringList{QStringLiteral("10.0.10.7"), QStringLiteral("10.0.11.7")}))
        << "peers heard for the first time take their share only";
    EXPECT_EQ(service->peerCount(), 20) << "held back from probes, not from the table";

    // Peers heard again take the rest.
    for (int n = 12; n < 15; ++n)
        announceFar(n);
    settle();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(probes.size(), 4);
    EXPECT_EQ(probes.back(), QStringLiteral("10.0.13.7"));
    const std::string line = "[Tembrel/discovery] probes busy (4 at once): ";
    const std::size_t first = console.find(line);
    EXPECT_NE(first, std::string::npos) << console;
    EXPECT_EQ(console.find(line, first + 1), std::string::npos) << "one line, never one per datagram";

    // Once they have answered (as unreachable: probed once, never again), room is back; only six addresses are
    // remembered within the throttle.
    probeRelease.request_stop();
    settle();
    EXPECT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-far-10"))).isReachable(), false);
    // Peer 10 already has a result and is not probed again. Peers 14 and 15 bring the remembered
    // addresses from 4 to 6, so 16 is refused although places in flight are free.
    announceFar(10);
    for (int n = 14; n < 17; ++n)
        announceFar(n);
    settle();
    EXPECT_EQ(probes.size(), 6);
    EXPECT_EQ(probes.back(), QStringLiteral("10.0.15.7"));
    // One millisecond past the throttle the remembered addresses may be dropped, which makes room
    // for 16.
    now = now + timings.mergeProbeThrottle + 1ms;
    announceFar(16);
    settle();
    EXPECT_EQ(probes.back(), QStringLiteral("10.0.16.7")) << "what is past the throttle is forgotten first";
}

TEST_F(DiscoveryServiceTest, StopClosesTheStreamForGood)
{
    transport->address = QStringLiteral("10.0.1.2");
    make();
    startService();
    transport->deliver(peerAnnounce(QStringLiteral("fp-far")), QStringLiteral("10.0.5.7"));
    settle();
    ASSERT_EQ(probes, QStringList{QStringLiteral("10.0.5.7")});
    ASSERT_FALSE(probeHalts.front().stop_requested());
    test::runTask(service->stop());
    EXPECT_TRUE(transport->stopped);
    EXPECT_TRUE(service->stream().isClosed());
    EXPECT_TRUE(probeHalts.front().stop_requested()) << "a probe still in flight is aborted";

    // Nothing that arrives afterwards is taken.
    service->registerPeerFromHttp(registering(QStringLiteral("Late"), QStringLiteral("fp-late")),
                                  QStringLiteral("10.0.1.9"), true);
    // Even a confirmed registration, which would otherwise pass admission from any address, leaves
    // no entry once the service has stopped.
    EXPECT_EQ(service->resolveLatest(byFingerprint(QStringLiteral("fp-late"))).ip, QString());
    EXPECT_TRUE(service->currentState().devices.isEmpty());
    // Stopping is final: another start() completes without reaching the transport, so the count
    // stays at the 1 from the first start.
    test::runTask(service->start(identity()));
    EXPECT_EQ(transport->starts, 1);
    EXPECT_FALSE(service->isStarted());
}

} // namespace
} // namespace tembrel
