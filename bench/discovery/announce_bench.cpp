// CPU time for 1,000 multicast announcements from 50 peers on the local /24 to reach what the screens read, on
// the engine's own providers with the fake transport. Every peer announces the same identity again and again, as
// it does on a quiet network: only its time last seen moves. A peer count and a round count as arguments make a
// smaller run, for a quick check that the benchmark works.
#include "core/engine/discovery_providers.h"
#include "core/engine/engine_setup.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/memory_secret_store.h"
#include "tests/app/core/engine/fake_discovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace tembrel;

namespace {

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Done> bool spinUntil(Done done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        spin(5);
    return done();
}

AnnounceMessage announcementOf(int peer)
{
    AnnounceMessage message;
    message.alias = QStringLiteral("Equipo %1").arg(peer, 2, 10, QLatin1Char('0'));
    message.deviceModel = QStringLiteral("Linux");
    message.deviceType = peer % 3 == 0 ? TemDeviceType::mobile : TemDeviceType::desktop;
    message.fingerprint = QStringLiteral("%1").arg(peer, 64, 16, QLatin1Char('0'));
    message.port = 54317;
    message.protocol = QStringLiteral("http");
    message.emoji = peer % 5 == 0 ? QStringLiteral("🦊") : QString();
    message.colorTag = QStringLiteral("0686D4");
    return message;
}

// User plus system CPU time of this process so far, to the microsecond.
double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The engine's log lines go to stdout; the figures must stay readable.
class QuietStdout
{
public:
    QuietStdout() : m_saved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int peers = argc > 1 ? std::atoi(argv[1]) : 50;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;

    QTemporaryDir home;
    auto transport = std::make_shared<test::FakeTransport>();
    EngineSetup setup;
    setup.assetsDir = home.filePath(QStringLiteral("assets"));
    setup.supportDir = home.filePath(QStringLiteral("support"));
    setup.receiveDir = home.filePath(QStringLiteral("received"));
    setup.port = 0;
    setup.bindAddress = QHostAddress(QHostAddress::LocalHost);
    setup.secrets = std::make_shared<MemorySecretStore>();
    setup.extraOverrides = test::fakeDiscovery(transport);

    double cpu = 0;
    int updates = 0;
    int shown = 0;
    {
        QuietStdout quiet;
        ProviderContainer container(engineOverrides(setup));
        const std::shared_ptr<DiscoveryService> service = container.read(discoveryServiceProvider);
        if (!spinUntil([&] { return service->isStarted(); }, 10000))
            return 1;
        // A few of the peers are trusted, as on a network the user knows.
        const auto trusted = container.notifier(trustedDevicesProvider);
        for (int peer = 0; peer < peers; peer += 10) {
            const AnnounceMessage message = announcementOf(peer);
            QCoro::waitFor(
                trusted->trust(message.alias, message.deviceModel, QStringLiteral("desktop"), message.fingerprint));
        }
        // What the screens read.
        const auto directory = container.notifier(peerDirectoryProvider);
        const Subscription list = directory->addListener([&](const QList<ShownPeer> &now) {
            ++updates;
            shown = int(now.size());
        });
        const Subscription state = container.listen(discoveryStateValueProvider, [](const auto &) {});

        const double before = cpuMilliseconds();
        for (int round = 0; round < rounds; ++round) {
            for (int peer = 0; peer < peers; ++peer) {
                // One datagram per wake of the loop, as they come off the socket.
                transport->deliver(announcementOf(peer), QStringLiteral("192.168.1.%1").arg(100 + peer));
                for (int turn = 0; turn < 4; ++turn)
                    QCoreApplication::processEvents();
            }
        }
        spinUntil([&] { return shown == peers; }, 10000);
        spin(100);
        cpu = cpuMilliseconds() - before;
        QCoro::waitFor(container.dispose());
    }
    std::printf("discovery_announcements_%d_from_%d_peers_cpu: %.1f ms\n", peers * rounds, peers, cpu);
    std::printf("discovery_announcements_%d_from_%d_peers_screen_updates: %d updates\n", peers * rounds, peers,
                updates);
    return shown == peers ? 0 : 1;
}
