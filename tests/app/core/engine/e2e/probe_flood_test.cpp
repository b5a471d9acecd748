// One engine in a namespace of its own while a flooder names a new peer in every datagram, each from another source
// address across the engine's private /16 (where every peer is probed before it is shown): the engine's
// descriptors stay bounded, its receive server answers, and a real peer beyond the local /24 that announces
// meanwhile is probed and listed.
#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/app/core/services/discovery/service/fake_instance.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::FakeInstance;
using test::NetnsLab;
using test::NetnsScope;

const QString kSubnet = QStringLiteral("10.77.41");
const QString kEngineIp = kSubnet + QStringLiteral(".1");
const QString kFlooderIp = kSubnet + QStringLiteral(".2");
// The real peer: on the flooder's host, beyond the engine's /24 but inside its /16.
const QString kPeerIp = QStringLiteral("10.77.42.2");
const QString kPeerAlias = QStringLiteral("Real");
constexpr int kPerTick = 10; // datagrams every 10 ms: about 1,000 a second
constexpr auto kTick = 10ms;
constexpr int kFloodDatagrams = 6000;
// Half the 1,024 descriptors that the receive server shares with discovery in one process: every probe and
// registration under way is bounded in number, however many made-up peers arrive.
constexpr int kDescriptorBound = 512;
constexpr auto kListed = 30s;

QByteArray announcementOf(const QString &fingerprint, const QString &alias)
{
    return QStringLiteral(R"({"alias":"%1","version":"1.0","deviceModel":null,"deviceType":"desktop",)"
                          R"("fingerprint":"%2","port":54317,"protocol":"http","download":false,"announce":true})")
        .arg(alias, fingerprint)
        .toUtf8();
}

// Sends discovery datagrams with any source address out of one interface, through a raw socket: opened in the
// namespace that is current when it is made, and kept there.
class SpoofingSender
{
public:
    explicit SpoofingSender(const QByteArray &iface) : m_fd(::socket(AF_INET, SOCK_RAW, IPPROTO_RAW))
    {
        if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_BINDTODEVICE, iface.constData(), iface.size()) != 0)
            throw std::runtime_error(std::string("raw socket: ") + std::strerror(errno));
    }
    ~SpoofingSender() { ::close(m_fd); }
    SpoofingSender(const SpoofingSender &) = delete;
    SpoofingSender &operator=(const SpoofingSender &) = delete;

    bool send(const QString &source, const QByteArray &payload) const
    {
        QByteArray packet(qsizetype(sizeof(iphdr) + sizeof(udphdr)), '\0');
        auto *ip = reinterpret_cast<iphdr *>(packet.data());
        ip->version = 4;
        ip->ihl = 5;
        ip->ttl = 1;
        ip->protocol = IPPROTO_UDP;
        ip->saddr = ::inet_addr(qPrintable(source));
        ip->daddr = ::inet_addr("224.0.0.167");
        auto *udp = reinterpret_cast<udphdr *>(packet.data() + sizeof(iphdr));
        udp->source = htons(54317);
        udp->dest = htons(54317);
        udp->len = htons(quint16(sizeof(udphdr) + payload.size()));
        // The kernel fills in the total length, the header checksum and the id; a UDP checksum of 0 means none.
        packet.append(payload);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = ::inet_addr("224.0.0.167");
        return ::sendto(m_fd, packet.constData(), std::size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to),
                        sizeof to) == packet.size();
    }

private:
    int m_fd;
};

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size());
}

TEST(ProbeFlood, ManySourcesKeepDescriptorsBoundedTheServerAnsweringAndARealPeerListed)
{
    QString skipReason;
    std::unique_ptr<NetnsLab> lab =
        NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), kSubnet, &skipReason);
    if (!lab)
        GTEST_SKIP() << skipReason.toStdString();
    // The whole /16 lies behind the flooder's host, which drops what is not its own: probes of made-up peers wait
    // out their time limit, as on a network where nobody has those addresses.
    lab->ip(QStringLiteral("a"), {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.77.0.0/16"),
                                  QStringLiteral("via"), kFlooderIp});
    lab->ip(QStringLiteral("b"), {QStringLiteral("addr"), QStringLiteral("add"), kPeerIp + QStringLiteral("/24"),
                                  QStringLiteral("dev"), QStringLiteral("eth0")});
    std::unique_ptr<FakeInstance> peer;
    std::unique_ptr<SpoofingSender> sender;
    {
        NetnsScope inB(lab->netns(QStringLiteral("b")));
        peer = std::make_unique<FakeInstance>(kPeerIp, 54317);
        peer->answers[QStringLiteral("http")] = {200, FakeInstance::infoBody(QStringLiteral("fp-real"), kPeerAlias)};
        sender = std::make_unique<SpoofingSender>("eth0");
    }

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    EngineProcess engine(*lab, QStringLiteral("a"), home.path(), QStringLiteral("Ana"));
    const auto serverUp = [&] {
        engine.command(QStringLiteral("server"));
        return engine.next(QStringLiteral("server"), 5s).value_or(QString()).startsWith(QLatin1String("server 1"));
    };
    ASSERT_TRUE(test::waitUntil(serverUp, 30s)) << engine.transcript().toStdString();
    const qint64 pid = engine.processId();
    const int before = openDescriptors(pid);

    // The flood runs on the test's loop while the checks below wait on it; the real peer announces every 100 ms.
    int sent = 0;
    int ticks = 0;
    int peak = before;
    bool probedDuringFlood = false;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, &flood, [&] {
        for (int i = 0; i < kPerTick && sent < kFloodDatagrams; ++i, ++sent)
            sender->send(QStringLiteral("10.77.%1.%2").arg(50 + sent / 250).arg(1 + sent % 250),
                         announcementOf(QStringLiteral("fp-flood-%1").arg(sent), QStringLiteral("Flood")));
        if (ticks++ % 10 == 0)
            sender->send(kPeerIp, announcementOf(QStringLiteral("fp-real"), kPeerAlias));
        peak = std::max(peak, openDescriptors(pid));
        if (sent < kFloodDatagrams)
            probedDuringFlood = std::any_of(peer->requests.begin(), peer->requests.end(), [](const auto &request) {
                return request.head.startsWith("GET /api/tembrel/v1/info ");
            });
    });
    flood.start(kTick);

    // The receive server answers a request from the flooder's side in the middle of the flood.
    ASSERT_TRUE(test::waitUntil([&] { return sent >= kFloodDatagrams / 3; }, 120s));
    {
        QTcpSocket info;
        QByteArray answer;
        QObject::connect(&info, &QTcpSocket::readyRead, &info, [&] { answer += info.readAll(); });
        {
            // The socket is made when it connects.
            NetnsScope inB(lab->netns(QStringLiteral("b")));
            info.connectToHost(kEngineIp, 54317);
        }
        info.write("GET /api/tembrel/v1/info HTTP/1.1\r\nHost: " + kEngineIp.toLatin1() +
                   "\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(test::waitUntil([&] { return answer.contains("\"alias\":\"Ana\""); }, 30s)) << answer.toStdString();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    }

    ASSERT_TRUE(test::waitUntil([&] { return sent >= kFloodDatagrams; }, 120s));
    EXPECT_TRUE(probedDuringFlood) << "the real peer waits for no made-up one";
    // Listed once that probe has answered within its limit.
    EXPECT_TRUE(engine.findPeer(kPeerAlias, kListed).has_value()) << engine.transcript().toStdString();
    // Probes started at the end of the flood are still waiting out their limit.
    test::spin(500ms);
    flood.stop();
    std::cout << "descriptors: " << before << " before the flood, at most " << peak << " during it" << std::endl;
    EXPECT_LT(peak, kDescriptorBound);
    EXPECT_EQ(engine.quit(), 0);
}

} // namespace
} // namespace tembrel
