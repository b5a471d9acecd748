/*
 * Runs the discovery transport against real multicast sockets in a lab of three network
 * namespaces. The transport lives in host a, while b and c record what it multicasts or send
 * datagrams of their own. The tests judge it by the datagrams the peers recorded, the records its
 * incoming stream publishes, the results of its tasks and the lines it prints to standard output.
 * The fixture's helpers share one clock, one transport and one list of incoming records, and they
 * rely on the event loop being run by the waits and spins in the tests. Observers have to be
 * listening before the transport starts, or its first datagram is lost.
 */
#include "core/services/discovery/native/multicast_socket.h"
#include "core/services/discovery/native/native_discovery_transport.h"
#include "platform/errors/state_error.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::NetnsLab;
using test::NetnsScope;

// Only the alias and fingerprint vary. The first test compares a whole encoded datagram with
// literal JSON, so changing a fixed value here means changing that text too.
AnnounceMessage makeAnnounce(const QString &alias, const QString &fingerprint)
{
    AnnounceMessage message;
    message.alias = alias;
    message.fingerprint = fingerprint;
    message.deviceModel = QStringLiteral("Debian GNU/Linux 12");
    message.deviceType = TemDeviceType::desktop;
    message.port = 54317;
    message.protocol = QStringLiteral("http");
    message.version = QStringLiteral("1.0");
    message.emoji = QStringLiteral("🦊");
    message.colorTag = QStringLiteral("0686D4");
    message.avatarHash = QStringLiteral("abc123");
    return message;
}

// Gives the bytes a peer would send for such a message. The burst test also uses its size to work
// out the byte counts it expects in the log.
QByteArray datagramOf(const QString &alias, const QString &fingerprint, bool announce = true)
{
    AnnounceMessage message = makeAnnounce(alias, fingerprint);
    message.announce = announce;
    return message.encode();
}

// The message of the StateError that a task ends with, or none when it succeeds.
template <typename T> QCoro::Task<std::optional<QString>> stateErrorOf(QCoro::Task<T> task)
{
    try {
        // Awaiting rethrows what the task threw. The result is discarded, so tasks of different
        // result types fit, and an exception other than StateError passes through to the caller.
        co_await std::move(task);
    } catch (const StateError &error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

// Timings that keep the schedule out of the way of tests about other things.
constexpr DiscoveryTransportTimings kQuiet{60s, 10, 60s, 5s};

// One datagram as a peer received it. The source address tells which interface of a it left from,
// and atMs is read from the fixture's clock, so only times taken since the same restart can be
// compared.
struct Observed
{
    QByteArray data;
    QString source;
    qint64 atMs = 0;
};

// The lab: host a runs the transport under test with two interfaces, eth0 towards b and wlan0 towards c. The
// test thread stays inside a for the whole test, so the transport never sees the machine's own network.
class NativeTransportNetns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString skipReason;
        m_lab = NetnsLab::create({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, &skipReason);
        // GTEST_SKIP returns from SetUp, so the test body does not run. TearDown still does, with
        // no lab, scope or transport, which its resets accept.
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        // Each link has its own subnet, so a sender's address identifies the link. Both peers call
        // their end eth0, and the observing and sending helpers depend on that name.
        m_lab->connect(QStringLiteral("a"), QStringLiteral("eth0"), QStringLiteral("10.77.1.1/24"), QStringLiteral("b"),
                       QStringLiteral("eth0"), QStringLiteral("10.77.1.2/24"));
        m_lab->connect(QStringLiteral("a"), QStringLiteral("wlan0"), QStringLiteral("10.77.2.1/24"),
                       QStringLiteral("c"), QStringLiteral("eth0"), QStringLiteral("10.77.2.2/24"));
        // On Linux a socket belongs to the namespace its thread is in when it is created. The
        // thread therefore has to be inside a before a test makes the transport.
        m_inA.emplace(m_lab->netns(QStringLiteral("a")));
        m_clock.start();
    }

    // The order matters: sockets are released first, the event loop gets a moment to finish with
    // them, then the thread leaves a, and only then is the lab that owns the namespaces destroyed.
    void TearDown() override
    {
        m_transport.reset();
        m_observers.clear();
        test::spin(20ms); // lets released sockets go
        m_inA.reset();
        m_lab.reset();
    }

    // The transport is made but not started, so a test can still arrange its observers or its
    // network. The reference is valid until the next call or TearDown.
    NativeDiscoveryTransport &makeTransport(DiscoveryTransportTimings timings)
    {
        m_transport = std::make_unique<NativeDiscoveryTransport>(timings);
        return *m_transport;
    }

    // Everything the group receives on eth0 of a peer host.
    const std::vector<Observed> &observe(const QString &host)
    {
        std::unique_ptr<QUdpSocket> socket;
        {
            // Both the lookup of eth0 and the creation of the socket have to happen inside the
            // host's namespace. The socket stays bound to that namespace after the scope ends, so
            // it can be read from a.
            NetnsScope scope(m_lab->netns(host));
            socket = multicast::openListener(QNetworkInterface::interfaceFromName(QStringLiteral("eth0")),
                                             NativeDiscoveryTransport::kGroup, NativeDiscoveryTransport::kPort);
        }
        // The list is held by pointer so that the reference returned here, and the one captured
        // below, survive when a second observer makes m_observers reallocate.
        auto &entry = m_observers.emplace_back(std::move(socket), std::make_unique<std::vector<Observed>>());
        QUdpSocket *raw = entry.first.get();
        std::vector<Observed> *seen = entry.second.get();
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, seen, this] {
            // One readyRead can stand for several datagrams, and the signal may not come again
            // while some are left unread, so the queue is drained each time.
            while (raw->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = raw->receiveDatagram();
                seen->push_back({datagram.data(), datagram.senderAddress().toString(), m_clock.elapsed()});
            }
        });
        return *seen;
    }

    // Sends from the test thread while it is briefly inside the host's namespace, so the
    // interfaces listed are the host's own. The host needs a usable IPv4 address on eth0, because
    // the result is dereferenced unchecked. Without an interface of that name nothing is sent and
    // no failure is raised.
    void sendFrom(const QString &host, const QByteArray &payload)
    {
        NetnsScope scope(m_lab->netns(host));
        for (const NetInterface &iface : lan::listInterfaces()) {
            if (iface.name == QLatin1String("eth0"))
                multicast::sendOnInterface(payload, iface, *lan::firstUsableIPv4(iface),
                                           NativeDiscoveryTransport::kGroup, NativeDiscoveryTransport::kPort);
        }
    }

    // Sends from a helper process inside the host's namespace, as a second program on the network would.
    void sendFromProcess(const QString &host, const QStringList &payloads)
    {
        std::unique_ptr<QProcess> sender =
            m_lab->start(host, QStringLiteral(TEMBREL_DATAGRAM_SENDER), QStringList{QStringLiteral("eth0")} + payloads);
        // Waiting blocks the thread without running the event loop, so the transport reads these
        // datagrams only at a later wait or spin. A failed assertion here leaves just this helper;
        // the test carries on, marked as failed.
        ASSERT_TRUE(sender->waitForFinished(10000));
        ASSERT_EQ(sender->exitCode(), 0) << sender->readAllStandardError().toStdString();
    }

    // Needs a transport. The returned reference is to the fixture's own list, which keeps growing
    // as the event loop delivers records.
    const std::vector<IncomingAnnounce> &subscribeIncoming()
    {
        m_subscription = m_transport->incoming().subscribe(
            m_transport.get(), [this](const IncomingAnnounce &record) { m_incoming.push_back(record); });
        return m_incoming;
    }

    // Runs the event loop until a matching record exists or time runs out. Records that arrived
    // before the call count too, so a wait for something new needs an alias not used before.
    bool waitForAlias(const QString &alias, int timeoutMs = 3000)
    {
        return QTest::qWaitFor(
            [&] {
                return std::any_of(m_incoming.begin(), m_incoming.end(),
                                   [&](const IncomingAnnounce &record) { return record.message.alias == alias; });
            },
            timeoutMs);
    }

    // Null when the lab could not be created and the test was skipped.
    std::unique_ptr<NetnsLab> m_lab;
    // Keeps the test thread inside a, and has to be released before the lab.
    std::optional<NetnsScope> m_inA;
    QElapsedTimer m_clock;
    std::unique_ptr<NativeDiscoveryTransport> m_transport;
    // Each socket is paired with the list its handler fills.
    std::vector<std::pair<std::unique_ptr<QUdpSocket>, std::unique_ptr<std::vector<Observed>>>> m_observers;
    std::vector<IncomingAnnounce> m_incoming;
    Subscription m_subscription;
};

// The one real-time run: the first datagram at once, ten more 500 ms apart, then one every 3 s.
TEST_F(NativeTransportNetns, AnnouncesAtOnceThenEveryHalfSecondTenTimesThenEveryThreeSeconds)
{
    const std::vector<Observed> &atB = observe(QStringLiteral("b"));
    const std::vector<Observed> &atC = observe(QStringLiteral("c"));
    NativeDiscoveryTransport &transport = makeTransport({});
    // Restarted just before the start, so the fixed checkpoints below count from the first
    // announcement.
    m_clock.restart();
    test::runTask(transport.start(makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"))));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !atB.empty(); }, 1000)) << "no announcement within 1 s";
    EXPECT_EQ(atB.front().data,
              QByteArray(R"({"alias":"Ana","version":"1.0","deviceModel":"Debian GNU/Linux 12","deviceType":"desktop",)"
                         R"("fingerprint":"fp-self","port":54317,"protocol":"http","download":false,"announce":true,)"
                         R"("avatarHash":"abc123","emoji":"🦊","colorTag":"0686D4"})"));
    EXPECT_EQ(atB.front().source, QStringLiteral("10.77.1.1"));

    // Waits until 5250 ms on the clock, not for 5250 ms, since the start and the wait above have
    // used some of it. By then one send at 0 and ten from 500 to 5000 ms make 11, and the limits
    // allow one either way.
    test::spin(std::chrono::milliseconds(5250 - m_clock.elapsed()));
    const std::size_t firstFiveSeconds = atB.size();
    EXPECT_GE(firstFiveSeconds, 10u);
    EXPECT_LE(firstFiveSeconds, 12u);

    // After the last fast send at 5000 ms the slow ones fall at 8000 and 11000 ms, so two are
    // expected by 11600 ms.
    test::spin(std::chrono::milliseconds(11600 - m_clock.elapsed()));
    const std::size_t slow = atB.size() - firstFiveSeconds;
    EXPECT_GE(slow, 1u);
    EXPECT_LE(slow, 3u);
    // Index 0 is the first send, 1 to 10 are the fast ones and 11 is the first slow one. Index 12
    // is thus the first whose gap to its predecessor lies wholly in the slow phase: nominally 3000
    // ms, with 500 ms left for jitter.
    for (std::size_t i = 12; i < atB.size(); ++i)
        EXPECT_GE(atB[i].atMs - atB[i - 1].atMs, 2500) << "datagram " << i;

    // Every send goes out of both interfaces, from each interface's own address.
    ASSERT_FALSE(atC.empty());
    EXPECT_EQ(atC.front().source, QStringLiteral("10.77.2.1"));
    // The two counts may differ by one, as a datagram can have been read at one peer and not yet
    // at the other.
    EXPECT_NEAR(static_cast<double>(atC.size()), static_cast<double>(atB.size()), 1.0);
}

TEST_F(NativeTransportNetns, PublishesEachDatagramOfOthersOnceAndDropsTheRest)
{
    NativeDiscoveryTransport &transport = makeTransport(kQuiet);
    test::runTask(transport.start(makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"))));
    const std::vector<IncomingAnnounce> &incoming = subscribeIncoming();
    // Capturing begins after the start, so the log checks below do not see what the start printed.
    testing::internal::CaptureStdout();

    // From b in-process, from c through a helper process in c's namespace. Each arrives on one interface of a
    // only, while a listens on two: every datagram must come out exactly once.
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("self"), QStringLiteral("fp-self")));
    // This datagram and the next four are dropped and do not appear in the expected list: a
    // numeric alias, an announce that is a string, text that is not JSON, an array in place of an
    // object, and bytes that are not valid UTF-8 or JSON.
    sendFrom(QStringLiteral("b"), R"({"alias":5,"fingerprint":"fp-x"})");
    sendFrom(QStringLiteral("b"), R"({"alias":"x","announce":"yes"})");
    sendFrom(QStringLiteral("b"), "not json at all");
    sendFrom(QStringLiteral("b"), R"(["alias","Bob"])");
    sendFrom(QStringLiteral("b"), QByteArray("\xff\xfe{", 3));
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("Bob"), QStringLiteral("fp-b")));
    // A bad byte inside the alias does not reject the message; it is published with the byte
    // replaced.
    sendFrom(QStringLiteral("b"), QByteArray("{\"alias\":\"Bo\xff\",\"fingerprint\":\"fp-u\"}"));
    // A message with announce set to false is published as well.
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("Bob answers"), QStringLiteral("fp-b"), false));
    // The port given as a string is read as the number 8080, and the absent announce reads as
    // true, as checked below. The other two payloads are not JSON objects and are dropped.
    sendFromProcess(QStringLiteral("c"), {QStringLiteral(R"({"alias":"Cleo","fingerprint":"fp-c","port":"8080"})"),
                                          QStringLiteral("{broken"), QStringLiteral("Cleo done")});
    // The last datagram from each host doubles as an end marker: the waits below look for these
    // aliases before the list is compared.
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("Bob done"), QStringLiteral("fp-b")));
    sendFromProcess(QStringLiteral("c"),
                    {QString::fromUtf8(datagramOf(QStringLiteral("Cleo done"), QStringLiteral("fp-c")))});

    ASSERT_TRUE(waitForAlias(QStringLiteral("Bob done")));
    ASSERT_TRUE(waitForAlias(QStringLiteral("Cleo done")));
    test::spin(100ms); // a duplicate would arrive by now
    const std::string log = testing::internal::GetCapturedStdout();

    QStringList seen;
    for (const IncomingAnnounce &record : incoming)
        seen.append(record.message.alias + QLatin1Char('@') + record.sourceIp);
    // Arrival order between the two hosts is not fixed, so the list is sorted. A space sorts
    // before @, which puts "Bob answers" and "Bob done" ahead of plain "Bob".
    seen.sort();
    EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(),
              "Bob answers@10.77.1.2,Bob done@10.77.1.2,Bob@10.77.1.2,"
              "Bo\xEF\xBF\xBD@10.77.1.2," // invalid UTF-8 reads as U+FFFD
              "Cleo done@10.77.2.2,Cleo@10.77.2.2");
    const auto cleo = std::find_if(incoming.begin(), incoming.end(), [](const IncomingAnnounce &record) {
        return record.message.alias == QLatin1String("Cleo");
    });
    ASSERT_NE(cleo, incoming.end());
    EXPECT_EQ(cleo->message.port, 8080);
    EXPECT_TRUE(cleo->message.announce);
    EXPECT_NE(log.find("[Tembrel/discovery] ← in  10.77.1.2:"), std::string::npos) << log;
    EXPECT_NE(log.find(" alias=\"Bob done\"\n"), std::string::npos) << log;
    // The word occurs in both the alias and the fingerprint of the transport's own datagram, so
    // either one in the log would be found.
    EXPECT_EQ(log.find("self"), std::string::npos) << "own datagrams leave no trace: " << log;

    // With no fingerprint of its own, a datagram without one is someone else's.
    AnnounceMessage anonymous = makeAnnounce(QStringLiteral("Ana"), QString());
    transport.setCurrentAnnounce(anonymous);
    // Both fingerprints are now empty and therefore equal, yet the datagram has to be published:
    // an empty value does not count as a match.
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("Nobody"), QString()));
    EXPECT_TRUE(waitForAlias(QStringLiteral("Nobody")));
}

TEST_F(NativeTransportNetns, BurstsReplaceEachOtherAndSendLinesAreSampled)
{
    const std::vector<Observed> &atB = observe(QStringLiteral("b"));
    NativeDiscoveryTransport &transport = makeTransport(kQuiet);
    testing::internal::CaptureStdout();
    test::runTask(transport.start(makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"))));
    // Waits for the start's own send, so the counts below begin at exactly one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return atB.size() == 1; }, 1000));

    // Sends are due 200, 400 and 600 ms from now, so 60 ms later there must still be only the
    // first datagram.
    transport.burstBroadcast(3, 200ms);
    test::spin(60ms);
    EXPECT_EQ(atB.size(), 1u) << "the first burst send waits one interval";
    ASSERT_TRUE(QTest::qWaitFor([&] { return atB.size() == 2; }, 1000));
    transport.setCurrentAnnounce(makeAnnounce(QStringLiteral("Ana 2"), QStringLiteral("fp-self")));
    transport.burstBroadcast(2, 50ms); // replaces the rest of the first burst
    // Long enough for the old burst's two remaining sends to show up if they were still alive. Two
    // earlier datagrams plus two from the new burst make 4; a surviving first burst would make 6.
    test::spin(600ms);
    ASSERT_EQ(atB.size(), 4u);
    EXPECT_TRUE(atB[3].data.contains("\"alias\":\"Ana 2\""));

    // Sends 5 to 12, through the public one-shot send.
    for (int i = 0; i < 8; ++i)
        transport.broadcast(makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return atB.size() == 12; }, 2000));
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The log gives the size of one datagram and then the total over both interfaces, so a
    // 200-byte datagram would read (200B) sent=400.
    const int bytes = static_cast<int>(datagramOf(QStringLiteral("Ana"), QStringLiteral("fp-self")).size());
    EXPECT_TRUE(log.contains(
        QStringLiteral("[Tembrel/discovery] → out #1 alias=\"Ana\" (%1B) sent=%2\n").arg(bytes).arg(2 * bytes)))
        << log.toStdString();
    // Of twelve sends, numbers 1, 2, 3 and 12 are logged, and 4 to 11 have to stay silent.
    for (const int count : {2, 3, 12})
        EXPECT_TRUE(log.contains(QStringLiteral("→ out #%1 ").arg(count))) << count;
    for (int count = 4; count < 12; ++count)
        EXPECT_FALSE(log.contains(QStringLiteral("→ out #%1 ").arg(count))) << count;
    EXPECT_FALSE(log.contains(QStringLiteral("send returned 0")));
}

TEST_F(NativeTransportNetns, ScheduleRunsTenFastTicksThenSlowOnes)
{
    const std::vector<Observed> &atB = observe(QStringLiteral("b"));
    // The values are the fast interval, the number of fast ticks, the slow interval and the
    // hold-off after a failed bind.
    NativeDiscoveryTransport &transport = makeTransport({40ms, 10, 400ms, 5s});
    m_clock.restart();
    test::runTask(transport.start(makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"))));
    test::spin(std::chrono::milliseconds(1250 - m_clock.elapsed()));
    // 1 at start, 10 fast ticks by 400 ms, slow ticks at 800 and 1200 ms.
    EXPECT_GE(atB.size(), 12u);
    EXPECT_LE(atB.size(), 13u);
    // Stops the test here if there are too few datagrams, since index 11 is read next.
    ASSERT_GE(atB.size(), 12u);
    // Index 10 is the last fast tick and 11 the first slow one, nominally 400 ms apart.
    EXPECT_GE(atB[11].atMs - atB[10].atMs, 300);

    // A refresh restarts the fast ticks.
    const std::size_t before = atB.size();
    // The result is false because the address is the same. At 40 ms apart, 300 ms holds seven fast
    // ticks, whereas the slow schedule would fit one at most.
    EXPECT_FALSE(test::runTask(transport.refreshNetwork(true, *transport.currentAnnounce())));
    test::spin(300ms);
    EXPECT_GE(atB.size() - before, 6u);
}

TEST_F(NativeTransportNetns, RefreshRebindsOnlyWhenTheNetworkChanged)
{
    NativeDiscoveryTransport &transport = makeTransport(kQuiet);
    const AnnounceMessage announce = makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"));
    test::runTask(transport.start(announce));
    EXPECT_EQ(transport.localIp(), QStringLiteral("10.77.2.1")) << "wlan0 outranks eth0";
    EXPECT_EQ(transport.usableAddresses(), (QStringList{QStringLiteral("10.77.1.1"), QStringLiteral("10.77.2.1")}));
    const std::vector<IncomingAnnounce> &incoming = subscribeIncoming();

    testing::internal::CaptureStdout();
    // Without force and with the same addresses, a refresh neither rebinds nor prints anything.
    EXPECT_FALSE(test::runTask(transport.refreshNetwork(false, announce)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an unchanged network is left alone";

    testing::internal::CaptureStdout();
    // The result tells whether the address changed, not whether sockets were rebound: this forced
    // run binds again, as the log shows, and still returns false.
    EXPECT_FALSE(test::runTask(transport.refreshNetwork(true, announce)));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("listener socket bound on 10.77.1.1 iface=eth0"), std::string::npos) << log;
    EXPECT_NE(log.find("network refresh: 10.77.2.1 → 10.77.2.1 force=true"), std::string::npos) << log;

    // Moves wlan0 to another subnet. Host c keeps its old address, so the check of the rebound
    // listeners below sends from b.
    m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("del"), QStringLiteral("10.77.2.1/24"),
                                    QStringLiteral("dev"), QStringLiteral("wlan0")});
    m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.3.1/24"),
                                    QStringLiteral("dev"), QStringLiteral("wlan0")});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(test::runTask(transport.refreshNetwork(false, announce)));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("network refresh: 10.77.2.1 → 10.77.3.1 force=false"), std::string::npos) << log;
    EXPECT_EQ(transport.localIp(), QStringLiteral("10.77.3.1"));

    // The rebound listeners still hear the link, once per datagram.
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("Bob"), QStringLiteral("fp-b")));
    ASSERT_TRUE(waitForAlias(QStringLiteral("Bob")));
    // A listener left over from before a rebind could deliver the same datagram again, so the
    // count is checked after a short pause.
    test::spin(50ms);
    EXPECT_EQ(incoming.size(), 1u);

    for (const auto &[cidr, dev] : {std::pair{"10.77.1.1/24", "eth0"}, std::pair{"10.77.3.1/24", "wlan0"}})
        m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("del"), QLatin1String(cidr),
                                        QStringLiteral("dev"), QLatin1String(dev)});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(test::runTask(transport.refreshNetwork(false, announce)));
    // Losing the last address is reported once; a second refresh finds nothing new and returns
    // false.
    EXPECT_FALSE(test::runTask(transport.refreshNetwork(false, announce)));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("network refresh: 10.77.3.1 → none\n"), std::string::npos) << log;
    EXPECT_EQ(transport.localIp(), std::nullopt);
    EXPECT_TRUE(transport.usableAddresses().isEmpty());
}

TEST_F(NativeTransportNetns, WithoutAUsableInterfaceNothingIsBoundAndSendsReportZero)
{
    for (const auto &[cidr, dev] : {std::pair{"10.77.1.1/24", "eth0"}, std::pair{"10.77.2.1/24", "wlan0"}})
        m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("del"), QLatin1String(cidr),
                                        QStringLiteral("dev"), QLatin1String(dev)});
    // A link-local address does not count as usable: with only this one on eth0, localIp below is
    // still empty.
    m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("169.254.10.10/16"),
                                    QStringLiteral("dev"), QStringLiteral("eth0")});
    // Two fast ticks 30 ms apart fit into the 150 ms spin, so sends are attempted with no
    // interface to leave from. The start itself succeeds even so.
    NativeDiscoveryTransport &transport = makeTransport({30ms, 2, 60s, 5s});
    testing::internal::CaptureStdout();
    test::runTask(transport.start(makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"))));
    test::spin(150ms);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(transport.localIp(), std::nullopt);
    EXPECT_EQ(log.find("listener socket bound"), std::string::npos) << log;
    EXPECT_NE(log.find("[Tembrel/discovery] no LAN interface yet; waiting for network\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Tembrel/discovery] multicast send returned 0 — HTTP scan will carry the load\n"),
              std::string::npos)
        << log;

    // The network comes up: the next refresh binds and reports the new address.
    m_lab->ip(QStringLiteral("a"), {QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.1.1/24"),
                                    QStringLiteral("dev"), QStringLiteral("eth0")});
    // The change from no address to one counts as a change. The link-local address is still on
    // eth0, and the other one is chosen.
    EXPECT_TRUE(test::runTask(transport.refreshNetwork(false, *transport.currentAnnounce())));
    EXPECT_EQ(transport.localIp(), QStringLiteral("10.77.1.1"));
}

TEST_F(NativeTransportNetns, AFailedBindIsReportedAndNotRetriedDuringTheHoldOff)
{
    // Something else holds the group port exclusively.
    QUdpSocket blocker;
    // The thread is inside a, so this socket takes the port in the same namespace the transport
    // binds in. DontShareAddress makes the later binds fail.
    ASSERT_TRUE(
        blocker.bind(QHostAddress::AnyIPv4, NativeDiscoveryTransport::kPort, QAbstractSocket::DontShareAddress));
    NativeDiscoveryTransport &transport = makeTransport({60s, 10, 60s, 400ms});
    const AnnounceMessage announce = makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"));

    testing::internal::CaptureStdout();
    const std::optional<QString> startError = test::runTask(stateErrorOf(transport.start(announce)));
    ASSERT_TRUE(startError) << "start succeeded on a taken port";
    EXPECT_TRUE(
        startError->startsWith(QStringLiteral("Failed to bind multicast sockets: Failed to bind multicast socket: ")))
        << startError->toStdString();
    // Straight after the failed start a refresh still ends in an error. It is the next one, within
    // 400 ms of this failure, that returns false and prints nothing.
    EXPECT_TRUE(test::runTask(stateErrorOf(transport.refreshNetwork(false, announce))));
    std::string log = testing::internal::GetCapturedStdout();
    // There is one line for each interface, so a failure on one does not keep the other from being
    // tried.
    EXPECT_NE(log.find("[Tembrel/discovery] FAILED to bind listener on 10.77.1.1: "), std::string::npos) << log;
    EXPECT_NE(log.find("[Tembrel/discovery] FAILED to bind listener on 10.77.2.1: "), std::string::npos) << log;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(test::runTask(transport.refreshNetwork(false, announce)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no rebind within the hold-off";

    blocker.close();
    // Both conditions are needed for the retry: the port is free again, and 450 ms outlasts the
    // 400 ms hold-off.
    test::spin(450ms);
    // The addresses of a were the same throughout, yet the result is true: the first bind that
    // succeeds counts as a change.
    EXPECT_TRUE(test::runTask(transport.refreshNetwork(false, announce)));
    EXPECT_EQ(transport.localIp(), QStringLiteral("10.77.2.1"));
}

TEST_F(NativeTransportNetns, StopEndsSendingListeningAndTheStream)
{
    const std::vector<Observed> &atB = observe(QStringLiteral("b"));
    // Both intervals are 30 ms, so a schedule that outlived the stop would soon show up at b.
    NativeDiscoveryTransport &transport = makeTransport({30ms, 10, 30ms, 5s});
    const AnnounceMessage announce = makeAnnounce(QStringLiteral("Ana"), QStringLiteral("fp-self"));
    test::runTask(transport.start(announce));
    ASSERT_TRUE(QTest::qWaitFor([&] { return atB.size() >= 2; }, 1000));
    subscribeIncoming();

    transport.broadcast(makeAnnounce(QStringLiteral("Queued"), QStringLiteral("fp-self"))); // must never leave
    // Nothing runs the event loop between the broadcast above and the stop, so that send is still
    // pending when the stop begins. Capturing starts after the first bind, so a bind line in this
    // log could only come from the calls after the stop.
    testing::internal::CaptureStdout();
    test::runTask(transport.stop());
    // A stopped transport stays stopped. The burst, the broadcast and a new start have no visible
    // effect and raise no error, and even a forced refresh returns false without binding.
    transport.burstBroadcast(3, 10ms);
    transport.broadcast(makeAnnounce(QStringLiteral("After"), QStringLiteral("fp-self")));
    test::runTask(transport.start(announce));
    EXPECT_FALSE(test::runTask(transport.refreshNetwork(true, announce)));
    sendFrom(QStringLiteral("b"), datagramOf(QStringLiteral("Bob"), QStringLiteral("fp-b")));
    test::spin(50ms); // what was in flight at the stop arrives
    const std::size_t sent = atB.size();
    // Six more ticks of 30 ms would fit in here, so an unchanged count shows that the schedule has
    // ended.
    test::spin(200ms);
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(atB.size(), sent) << "the schedule kept sending";
    for (const Observed &datagram : atB) {
        EXPECT_FALSE(datagram.data.contains("\"alias\":\"Queued\"")) << "a queued send went out after the stop";
        EXPECT_FALSE(datagram.data.contains("\"alias\":\"After\""));
    }
    // Bob's datagram was sent after the stop, so nothing may have been published.
    EXPECT_TRUE(m_incoming.empty());
    EXPECT_TRUE(transport.incoming().isClosed());
    EXPECT_NE(log.find("[Tembrel/discovery] stopped\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("listener socket bound"), std::string::npos) << log;
}

} // namespace
} // namespace tembrel
