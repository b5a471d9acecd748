/*
 * Checks the home list against real engine processes in separate network namespaces. The test
 * thread enters host a's namespace and builds the provider container and view model there, while b
 * and c run as child processes whose printed identity lines give the keys to look for. One peer
 * must appear through discovery, the other through the add-peer dialog, and the first must vanish
 * after it quits. The order matters in both directions: the namespace is entered before the
 * container exists and left after the container is gone.
 */
#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/utils/store_providers.h"
#include "features/home/home_view_model.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"
#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/app/ui/notice_layer.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/holder_fixture.h"
#include "tests/support/netns/netns_lab.h"

#include <QQmlEngine>
#include <QTest>

#include <optional>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;
using test::NetnsScope;

// Upper limit for one step of a peer, such as printing its identity or appearing in the list; the
// waits end as soon as their condition holds.
constexpr auto kStep = 20s;
// A peer that stops answering leaves the table 20 s after it was last seen, at the next cleanup.
constexpr auto kExpiry = 40s;

const QByteArray kScene = R"(
import QtQuick
import Tembrel.Ui
Item { width: 640; height: 560 }
)";

// The row ids are the peers' keys, which the test compares with the word taken from each identity
// line.
QStringList keysOf(const HomeViewModel &viewModel)
{
    QStringList keys;
    for (const KeyedRow &row : viewModel.peers()->rows())
        keys.append(row.id);
    return keys;
}

// Words are split at single spaces and counted from 0, so index 1 of "identity abc" is "abc". A
// missing line gives an empty string, which the callers test for.
QString field(const std::optional<QString> &line, int index)
{
    return line ? line->section(QLatin1Char(' '), index, index) : QString();
}

// Host a runs the application's providers and the home view model in this process (the test thread stays in its
// namespace); b is a peer on a's /24 and also routes to c, a peer on another /24 that multicast and the scan of
// a's /24 cannot reach.
class HomeNetns : public test::HolderFixture
{
protected:
    void SetUp() override
    {
        QString skipReason;
        m_lab = NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.77.21"), &skipReason);
        // Skipping here leaves the container and the lab null. `TearDown` still runs after a
        // skipped `SetUp`, so it has to cope with that.
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        m_lab->addHost(QStringLiteral("c"));
        m_lab->connect(QStringLiteral("b"), QStringLiteral("eth1"), QStringLiteral("10.77.22.1/24"),
                       QStringLiteral("c"), QStringLiteral("eth0"), QStringLiteral("10.77.22.2/24"));
        // Each end needs a route through b: without the one on a the probe finds no way to c,
        // without the one on c the replies find no way back.
        m_lab->ip(QStringLiteral("a"), {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.77.22.0/24"),
                                        QStringLiteral("via"), QStringLiteral("10.77.21.2")});
        m_lab->ip(QStringLiteral("c"), {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("10.77.21.0/24"),
                                        QStringLiteral("via"), QStringLiteral("10.77.22.1")});
        // Linux passes packets between two interfaces only with forwarding on, so b would drop the
        // traffic between a and c without this.
        auto forward = m_lab->start(QStringLiteral("b"), QStringLiteral("sysctl"),
                                    {QStringLiteral("-qw"), QStringLiteral("net.ipv4.ip_forward=1")});
        ASSERT_TRUE(forward->waitForFinished(10000) && forward->exitCode() == 0) << forward->readAll().toStdString();
        ASSERT_TRUE(m_bHome.isValid() && m_cHome.isValid());

        // A socket belongs to the namespace its thread is in when it is created, so this must come
        // before anything that may open one for discovery.
        m_inA.emplace(m_lab->netns(QStringLiteral("a")));
        test::runTask(settings->setString(QStringLiteral("tembrel.device.alias"), QStringLiteral("Ana")));
        m_container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            settingsStoreProvider.overrideWithValue(settings),
            secretStoreProvider.overrideWithValue(std::static_pointer_cast<SecretStore>(secrets)),
            transferReceiveDirProvider.overrideWithValue(folder.filePath(QStringLiteral("received")))});
        m_viewModel = std::make_unique<HomeViewModel>(
            PageContext{m_container.get(), m_router, Location::parse(routePaths::home)});
        m_container->read(discoveryServiceProvider);
    }

    void TearDown() override
    {
        // The view model works on the container and goes first. The container is disposed and the
        // peers are ended while the thread is still in a's namespace, and the lab goes last, after
        // the thread has left it.
        m_viewModel.reset();
        if (m_container)
            test::runTask(m_container->dispose());
        m_container.reset();
        m_b.reset();
        m_c.reset();
        // Gives work still queued on the event loop a chance to run before the namespace is left.
        test::spin(20ms);
        m_inA.reset();
        m_lab.reset();
        HolderFixture::TearDown();
    }

    // Starts a peer and waits for its identity line. On a timeout it records a failure with the
    // transcript and returns an empty string, since a function with a result cannot use a fatal
    // assertion; the test then stops on the empty key.
    QString startPeer(std::unique_ptr<EngineProcess> &engine, const QString &host, const QString &home,
                      const QString &alias)
    {
        engine = std::make_unique<EngineProcess>(*m_lab, host, home, alias);
        const std::optional<QString> identity = engine->next(QStringLiteral("identity"), kStep);
        EXPECT_TRUE(identity) << engine->transcript().toStdString();
        return field(identity, 1);
    }

    // Members are destroyed in reverse order, so with the lab declared first it outlives the
    // scope, the processes and the container even if `TearDown` is cut short.
    std::unique_ptr<NetnsLab> m_lab;
    std::optional<NetnsScope> m_inA;
    QTemporaryDir m_bHome;
    QTemporaryDir m_cHome;
    std::unique_ptr<EngineProcess> m_b;
    std::unique_ptr<EngineProcess> m_c;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router =
        std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, routePaths::home);
    std::unique_ptr<HomeViewModel> m_viewModel;
};

TEST_F(HomeNetns, PeerCardComesAndGoesAndARoutedPeerIsAddedByAddress)
{
    const QString bea = startPeer(m_b, QStringLiteral("b"), m_bHome.path(), QStringLiteral("Bea"));
    const QString cora = startPeer(m_c, QStringLiteral("c"), m_cHome.path(), QStringLiteral("Cora"));
    ASSERT_FALSE(bea.isEmpty());
    ASSERT_FALSE(cora.isEmpty());

    // Dividing the durations gives the plain count of milliseconds that `qWaitFor` takes: 20 s / 1
    // ms is 20000.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keysOf(*m_viewModel).contains(bea); }, int(kStep / 1ms)))
        << m_b->transcript().toStdString();
    const QVariantList rows = m_viewModel->diagnostics(bea).toMap().value(QStringLiteral("rows")).toList();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("10.77.21.1"));
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("10.77.21.2:54317"));
    EXPECT_FALSE(keysOf(*m_viewModel).contains(cora)) << "neither multicast nor the scan reaches the other /24";

    // Added through the real dialog on a page of its own.
    test::QmlScene scene(kScene);
    NoticeBoard &notices = *m_container->read(noticeBoardProvider);
    QQuickItem *layer = test::showNoticeLayer(scene.view(), notices);
    m_viewModel->showAddPeerDialog();
    QQuickItem *input = nullptr;
    // Each poll looks the field up again, as it does not exist until the dialog is built. Waiting
    // for the focus as well makes sure the dialog is ready for input.
    ASSERT_TRUE(test::waitUntil([&] { return (input = scene.item("inputField")) && input->hasActiveFocus(); }));
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("10.77.21."));
    // Replaces the whole prefill, because c lies outside a's 10.77.21 network.
    input->setProperty("text", QStringLiteral("10.77.22.2"));
    scene.click(scene.item("confirmButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keysOf(*m_viewModel).contains(cora); }, int(kStep / 1ms)))
        << m_c->transcript().toStdString();
    QObject *pill = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (pill = layer->property("shownPill").value<QObject *>()) != nullptr; }));
    EXPECT_EQ(pill->property("message").toString(),
              LocaleSettings::instance().providerTable().home.add_peer_added(QStringLiteral("Cora")));
    EXPECT_TRUE(pill->property("success").toBool());

    // Bea quits: her card goes once discovery lets her expire; Cora, added by hand, stays longer.
    EXPECT_EQ(m_b->quit(), std::optional<int>(0)) << m_b->transcript().toStdString();
    // Only b's engine process has ended. Its namespace still forwards packets, so Cora stays
    // reachable while Bea expires.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keysOf(*m_viewModel).contains(bea); }, int(kExpiry / 1ms)));
    EXPECT_TRUE(keysOf(*m_viewModel).contains(cora));
}

} // namespace
} // namespace tembrel
