/*
 * Runs the real discovery service over real sockets between two Linux network namespaces joined as
 * hosts a and b. The service works in a, while b sends announcements and records what comes back
 * by multicast and by HTTP registration. Everything shares the test thread, which switches
 * namespace for short scopes, so sockets must be opened while the right scope is active. The tests
 * cover answering and throttling, the bounds under a flood of peers, and expiry together with an
 * address change. They wait on conditions with time limits and are skipped where the namespaces
 * can't be created.
 */
#include "core/services/discovery/native/multicast_socket.h"
#include "core/services/discovery/native/native_discovery_transport.h"
#include "core/services/discovery/service/discovery_service.h"
#include "tests/app/core/services/discovery/service/fake_instance.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::FakeInstance;
using test::NetnsLab;
using test::NetnsScope;

// The trailing space ends the path in the request line, so a longer path with the same beginning
// doesn't match.
const QString kRegisterHead = QStringLiteral("POST /api/tembrel/v1/register ");

// No avatar hash is set: the multicast answer then leaves the key out, while the registration body
// sends it as an empty string.
LocalDeviceInfo identity()
{
    LocalDeviceInfo info;
    info.alias = QStringLiteral("Ana");
    info.deviceModel = QStringLiteral("Debian GNU/Linux 12");
    info.fingerprint = QStringLiteral("fp-self");
    info.emoji = QStringLiteral("🦊");
    info.colorTag = QStringLiteral("0686D4");
    return info;
}

// announce isn't set and keeps its default of true, which is what asks the service for an answer.
QByteArray announcementOf(const QString &fingerprint, const QString &alias)
{
    AnnounceMessage message;
    message.alias = alias;
    message.deviceType = TemDeviceType::desktop;
    message.fingerprint = fingerprint;
    message.port = 54317;
    message.protocol = QStringLiteral("http");
    message.version = QStringLiteral("1.0");
    return message.encode();
}

// Host a runs the service under test (the test thread stays in its namespace); host b plays the peer with a
// fake receive server on 10.77.1.2:54317 and a listener on the group.
class DiscoveryServiceNetns : public ::testing::Test
{
protected:
    // The order matters: build the lab, open b's sockets inside b, then move the thread into a for
    // the rest of the test. If the lab can't be built, the test is skipped with the other members
    // still empty, and TearDown has to cope with that.
    void SetUp() override
    {
        QString skipReason;
        m_lab = NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.77.1"), &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        {
            // A Linux socket belongs to the namespace it was created in, so the fake server and
            // the listener go on working in b after this scope ends.
            NetnsScope inB(m_lab->netns(QStringLiteral("b")));
            m_peer = std::make_unique<FakeInstance>(QStringLiteral("10.77.1.2"), 54317);
            m_peer->answers[QStringLiteral("http")] = {200, QByteArrayLiteral("{}"), 0ms};
            m_groupAtB = multicast::openListener(QNetworkInterface::interfaceFromName(QStringLiteral("eth0")),
                                                 NativeDiscoveryTransport::kGroup, NativeDiscoveryTransport::kPort);
        }
        // The group also carries announcements, including those b sends itself. Keeping only
        // messages with announce false leaves the answers.
        QObject::connect(m_groupAtB.get(), &QUdpSocket::readyRead, m_groupAtB.get(), [this] {
            while (m_groupAtB->hasPendingDatagrams()) {
                const QByteArray data = m_groupAtB->receiveDatagram().data();
                if (const auto message = AnnounceMessage::tryDecode(data); message && !message->announce)
                    m_answersAtB.push_back(data);
            }
        });
        // Entered after the inner scope has closed, so the two switches don't overlap.
        m_inA.emplace(m_lab->netns(QStringLiteral("a")));
    }

    // Takes things down in reverse: the service stops while the thread is still in its namespace,
    // then the sockets go, then the thread leaves a, and the lab is removed last. The null check
    // covers a skipped SetUp.
    void TearDown() override
    {
        if (m_service && !m_service->isStopped())
            test::runTask(m_service->stop());
        m_service.reset();
        m_peer.reset();
        m_groupAtB.reset();
        test::spin(20ms);
        m_inA.reset();
        m_lab.reset();
    }

    DiscoveryService &startService(DiscoveryServiceTimings timings)
    {
        // The transport's own schedule stays slow so the group carries little besides what the test sends.
        auto transport = std::make_shared<NativeDiscoveryTransport>(DiscoveryTransportTimings{60s, 1, 60s, 5s});
        m_service = std::make_unique<DiscoveryService>(transport, timings);
        // Subscribed before start, so m_states also receives what is published during startup.
        m_subscription = m_service->stream().subscribe(
            m_service.get(), [this](const DiscoveryState &state) { m_states.push_back(state); });
        test::runTask(m_service->start(identity()));
        return *m_service;
    }

    // Enters b just for the send and returns to the previous namespace on exit. The interfaces are
    // listed inside the scope because the list depends on the current namespace. Dereferencing the
    // address relies on b's eth0 having a usable one.
    void announceFromB(const QString &fingerprint, const QString &alias)
    {
        NetnsScope inB(m_lab->netns(QStringLiteral("b")));
        for (const NetInterface &iface : lan::listInterfaces()) {
            if (iface.name == QLatin1String("eth0"))
                multicast::sendOnInterface(announcementOf(fingerprint, alias), iface, *lan::firstUsableIPv4(iface),
                                           NativeDiscoveryTransport::kGroup, NativeDiscoveryTransport::kPort);
        }
    }

    // The fake server records other requests as well, so only those for the register path are
    // counted.
    std::vector<FakeInstance::Request> registrations() const
    {
        std::vector<FakeInstance::Request> found;
        std::copy_if(
            m_peer->requests.begin(), m_peer->requests.end(), std::back_inserter(found),
            [](const FakeInstance::Request &r) { return QString::fromLatin1(r.head).startsWith(kRegisterHead); });
        return found;
    }

    // Reads the service's current state rather than m_states, so clearing the recorded states
    // doesn't affect it.
    QStringList shown() const
    {
        QStringList fingerprints;
        for (const DiscoveredDevice &device : m_service->currentState().devices)
            fingerprints.append(device.fingerprint);
        return fingerprints;
    }

    // Declared first, so it would be destroyed last even without the explicit resets: the other
    // members depend on its namespaces.
    std::unique_ptr<NetnsLab> m_lab;
    // Optional, so that TearDown can leave the namespace at a chosen moment.
    std::optional<NetnsScope> m_inA;
    std::unique_ptr<FakeInstance> m_peer;
    std::unique_ptr<QUdpSocket> m_groupAtB;
    // Holds raw bytes, because the tests compare the exact encoding.
    std::vector<QByteArray> m_answersAtB;
    std::unique_ptr<DiscoveryService> m_service;
    Subscription m_subscription;
    // Grows with each published state; tests clear it to look only at what follows.
    std::vector<DiscoveryState> m_states;
};

TEST_F(DiscoveryServiceNetns, AnnouncementIsAnsweredOnceByMulticastAndOnceByRegisterThenThrottled)
{
    DiscoveryServiceTimings timings;
    // With no startup delays, nothing from the startup burst is left to fall into the counting
    // periods below.
    timings.startupBurst = {0ms, 0ms, 0ms, 0ms, 0ms};
    startService(timings);
    announceFromB(QStringLiteral("fp-b"), QStringLiteral("Bea"));

    // Both paths must have answered before either is inspected, as they may finish in either
    // order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !registrations().empty() && !m_answersAtB.empty(); }, 3000));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("fp-b")});
    EXPECT_EQ(m_answersAtB.front(),
              QByteArray(R"({"alias":"Ana","version":"1.0","deviceModel":"Debian GNU/Linux 12","deviceType":"desktop",)"
                         R"("fingerprint":"fp-self","port":54317,"protocol":"http","download":false,"announce":false,)"
                         R"("emoji":"🦊","colorTag":"0686D4"})"));
    const FakeInstance::Request post = registrations().front();
    // The registration body has its own layout: the fingerprint comes second, and there is no
    // version, download or announce.
    EXPECT_EQ(post.body,
              QByteArray(R"({"alias":"Ana","fingerprint":"fp-self","deviceModel":"Debian GNU/Linux 12",)"
                         R"("deviceType":"desktop","port":54317,"protocol":"http","emoji":"🦊","colorTag":"0686D4",)"
                         R"("avatarHash":""})"));
    EXPECT_TRUE(post.head.toLower().contains("content-type: application/json"));

    // Within 2 s: merged, not answered.
    announceFromB(QStringLiteral("fp-b"), QStringLiteral("Bea"));
    // Waits well inside the 2 s window, long enough for a wrongly sent answer to arrive and raise
    // the counts.
    test::spin(700ms);
    EXPECT_EQ(m_answersAtB.size(), 1u);
    EXPECT_EQ(registrations().size(), 1u);

    // 700 ms and 1400 ms add up to 2.1 s, just past the window, so the same peer is answered
    // again. The equality checks below then require exactly one new answer on each path.
    test::spin(1400ms);
    announceFromB(QStringLiteral("fp-b"), QStringLiteral("Bea"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return registrations().size() == 2 && m_answersAtB.size() == 2; }, 3000));
}

// One address names a new peer in every datagram: the table stops at its size, and what this device sends back
// stays within the answer budget of one source.
TEST_F(DiscoveryServiceNetns, AFloodOfMadeUpPeersIsBoundedInTheTableAndInWhatGoesBack)
{
    DiscoveryServiceTimings timings;
    timings.startupBurst = {0ms, 0ms, 0ms, 0ms, 0ms};
    // However long a slow machine takes for the flood, no peer of it ages out meanwhile.
    timings.peerTtl = 1h;
    DiscoveryService &service = startService(timings);
    // Has to exceed timings.maxPeers, or the table would never fill and the size checks below
    // would fail.
    constexpr int kFlood = 1200;
    constexpr int kBatch = 40;
    // Started before the first datagram, so the measured time covers the whole flood and the
    // budget isn't set too low.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kFlood; ++i) {
        announceFromB(QStringLiteral("fp-flood-%1").arg(i), QStringLiteral("Flood"));
        // Each batch is read before the next is sent, however slow the machine, so the socket's buffer never
        // drops the flood. The newest peer is never the one a full table drops.
        if (i % kBatch == kBatch - 1 || i == kFlood - 1) {
            // Carries just a fingerprint. Its address is empty, so a non-empty one from
            // resolveLatest shows that the service has stored the peer.
            DiscoveredDevice newest;
            newest.fingerprint = QStringLiteral("fp-flood-%1").arg(i);
            const auto read = [&] { return !service.resolveLatest(newest).ip.isEmpty(); };
            // A datagram that a starved machine dropped is sent again: the same peer, so no count changes.
            for (int attempt = 0; attempt < 5 && !test::waitUntil(read, 10s); ++attempt)
                announceFromB(newest.fingerprint, QStringLiteral("Flood"));
            ASSERT_TRUE(read()) << i;
            // Each recorded state carries a device list; dropping them after each batch keeps
            // memory use from growing with the flood.
            m_states.clear();
        }
    }
    test::spin(300ms);
    // Every answer began after the clock started; those after it stopped are not counted.
    const double seconds = clock.elapsed() / 1000.0;
    m_states.clear();
    // One registration per answer: it tries "https" only after "http" failed, as a slow answer here can make it.
    std::vector<FakeInstance::Request> answered = registrations();
    std::erase_if(answered, [](const FakeInstance::Request &r) { return r.scheme != QLatin1String("http"); });

    EXPECT_EQ(service.peerCount(), timings.maxPeers);
    EXPECT_EQ(shown().size(), timings.maxPeers);
    // The initial burst, plus what refills over the elapsed time, plus one for rounding. For
    // instance, a burst of 10 refilled at 2 per second for 3.5 s would allow 10 + 7 + 1 = 18.
    const auto budget = std::size_t(timings.answers.perSourceBurst + timings.answers.perSourcePerSecond * seconds + 1);
    // The lower bound proves that answers were really sent; without it, a service that stayed
    // silent would pass.
    EXPECT_GE(answered.size(), std::size_t(timings.answers.perSourceBurst));
    EXPECT_LE(answered.size(), budget) << seconds << " s";
    EXPECT_LE(m_answersAtB.size(), budget) << seconds << " s";
}

// Two expiry times are checked first, then a change of address under a running service.
TEST_F(DiscoveryServiceNetns, PeersExpireAndAChangedAddressClearsTheTableAndRescans)
{
    DiscoveryServiceTimings timings;
    // Cleanup runs far more often than either lifetime, so peers vanish soon after they expire.
    // The 1200 ms between the two lifetimes leaves time to observe the list holding just the
    // confirmed peer.
    timings.cleanupInterval = 50ms;
    timings.peerTtl = 400ms;
    timings.confirmedPeerTtl = 1600ms;
    timings.networkCheck = 100ms;
    DiscoveryService &service = startService(timings);
    announceFromB(QStringLiteral("fp-b"), QStringLiteral("Bea"));
    PeerIdentity confirmed;
    confirmed.alias = QStringLiteral("Cid");
    confirmed.fingerprint = QStringLiteral("fp-c");
    confirmed.port = 54317;
    confirmed.protocol = QStringLiteral("http");
    // Registered with true, this peer gets the longer lifetime of 1600 ms, while the announced one
    // lasts 400 ms.
    service.registerPeerFromHttp(confirmed, QStringLiteral("10.77.1.2"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 2; }, 3000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{QStringLiteral("fp-c")}; }, 1500))
        << "the announced peer goes first";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().isEmpty(); }, 2500)) << "then the confirmed one";

    announceFromB(QStringLiteral("fp-b"), QStringLiteral("Bea"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 1; }, 3000));
    // Drops the states published so far, so the searches below see only what follows the address
    // change.
    m_states.clear();
    // The new address is added before the old one is deleted, so eth0 has a usable address
    // throughout and the service sees a change rather than a lost network.
    m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("replace"), QStringLiteral("10.77.3.1/24"),
                                    QStringLiteral("dev"), QStringLiteral("eth0")});
    m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.77.1.1/24"),
                                    QStringLiteral("dev"), QStringLiteral("eth0")});
    // Searches the recorded states instead of the current one, because a scan may start and finish
    // between two checks.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(m_states.begin(), m_states.end(), [](const DiscoveryState &state) {
                return state.localIp == QStringLiteral("10.77.3.1") && state.httpScan && state.httpScan->scanning;
            });
        },
        3000));
    // Takes the first state that shows the new address. Its device list must already be empty, so
    // subscribers never see old peers next to the new address.
    const auto cleared = std::find_if(m_states.begin(), m_states.end(), [](const DiscoveryState &state) {
        return state.localIp == QStringLiteral("10.77.3.1");
    });
    // Must be fatal, since the next line dereferences the iterator.
    ASSERT_NE(cleared, m_states.end());
    EXPECT_TRUE(cleared->devices.isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace
} // namespace tembrel
