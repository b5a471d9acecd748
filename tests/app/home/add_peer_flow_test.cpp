/*
 * Drives the view model's add-peer flow from the dialog's answer to the notice, with the discovery
 * service started on a fake transport and the HTTP probe replaced by a lambda. The tests set the
 * recorder's `answerAll`, run `addPeer()`, and then compare the questions asked, the probes sent
 * and the pills shown. Where a peer should be listed or kept out, the service's own state is read
 * as well. The container is built without the test's state stream, so a device the service admits
 * reaches the view model's list through the ordinary provider.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "features/home/home_view_model.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"
#include "tests/app/home/home_fixture.h"
#include "tests/support/notice_recorder.h"

#include <stdexcept>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using Kind = Notice::Kind;

const Translations &texts()
{
    return LocaleSettings::instance().providerTable();
}

// Echoes the probed address back, so a test can follow it into the device list; the other values
// are fixed.
HttpScanResult answerFrom(const QString &ip)
{
    HttpScanResult result;
    result.ip = ip;
    result.port = 54317;
    result.fingerprint = QStringLiteral("fp-far");
    result.alias = QStringLiteral("Lejana");
    result.deviceModel = QStringLiteral("Debian");
    result.deviceType = TemDeviceType::unknown;
    result.protocol = QStringLiteral("http");
    result.version = QStringLiteral("1.0");
    result.emoji = QStringLiteral("🐙");
    result.colorTag = QStringLiteral("EC4899");
    return result;
}

// The flow against a started discovery service on the fake transport (local address 192.168.1.20).
struct AddPeerFlow : test::HomeFixture
{
    std::unique_ptr<HomeViewModel> viewModel;
    std::unique_ptr<test::NoticeRecorder> surface;
    std::shared_ptr<DiscoveryService> service;

    void SetUp() override
    {
        // With `true` the snapshots would come from `states`, which nothing feeds here, and an
        // added peer could not reach the view model.
        makeContainer(false);
        service = container->read(discoveryServiceProvider);
        // `start()` takes the local device info as its argument, so the inner `runTask` first
        // waits until that provider has loaded.
        test::runTask(service->start(test::runTask(container->whenReady(localDeviceInfoProvider))));
        viewModel = std::make_unique<HomeViewModel>(context());
        surface = std::make_unique<test::NoticeRecorder>(container->read(noticeBoardProvider));
    }
    void TearDown() override
    {
        // These go while the container still lives; the base `TearDown` then disposes it, and its
        // dispose hook stops the service.
        surface.reset();
        viewModel.reset();
        service.reset();
        HomeFixture::TearDown();
    }
};

TEST_F(AddPeerFlow, CancelOrEmptyDoesNothing)
{
    // An empty optional stands for a cancelled dialog, an engaged one with an empty string for a
    // blank confirmation. Both must end the flow before the probe.
    for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        surface->answerAll = answer;
        test::runTask(viewModel->addPeer());
    }
    ASSERT_EQ(surface->questions.size(), 2);
    for (const test::NoticeRecorder::Question &question : surface->questions) {
        EXPECT_EQ(question.title(), texts().home.add_peer_title);
        EXPECT_EQ(question.options.value(QStringLiteral("initialValue")).toString(), QStringLiteral("192.168.1."));
        EXPECT_EQ(question.options.value(QStringLiteral("confirmLabel")).toString(), texts().home.add_peer_connect);
    }
    EXPECT_TRUE(probed.empty());
    EXPECT_TRUE(surface->pills.empty());
}

TEST_F(AddPeerFlow, NoAnswerIsAnErrorNoticeWithTheTypedText)
{
    surface->answerAll = std::optional<QString>(QStringLiteral("192.168.1.77:8080"));
    test::runTask(viewModel->addPeer());
    // The fixture records each probe as target, port and limit in milliseconds. The typed ":8080"
    // stays part of the target, while the port argument is still 54317 and the limit 3 s.
    EXPECT_EQ(probed, std::vector<QString>{QStringLiteral("192.168.1.77:8080 54317 3000")}) << "the text goes as typed";
    ASSERT_EQ(surface->pills.size(), 1);
    EXPECT_EQ(surface->pills[0].message, texts().home.add_peer_failed(QStringLiteral("192.168.1.77:8080")));
    EXPECT_EQ(surface->pills[0].kind, Kind::error);
}

TEST_F(AddPeerFlow, AnAnswerIsListedReachableWithTheSuccessNotice)
{
    // Another private /16: neither multicast nor the scan would ever admit it.
    probe = [](QString target) -> QCoro::Task<std::optional<HttpScanResult>> { co_return answerFrom(target); };
    surface->answerAll = std::optional<QString>(QStringLiteral("172.20.3.9"));
    test::runTask(viewModel->addPeer());

    ASSERT_EQ(surface->pills.size(), 1);
    EXPECT_EQ(surface->pills[0].message, texts().home.add_peer_added(QStringLiteral("Lejana")));
    EXPECT_EQ(surface->pills[0].kind, Kind::success);
    const DiscoveryState state = service->currentState();
    ASSERT_EQ(state.devices.size(), 1);
    const DiscoveredDevice &peer = state.devices.front();
    EXPECT_EQ(peer.ip, QStringLiteral("172.20.3.9"));
    // `isReachable()` is an optional, so the answered probe must give a definite true and not just
    // the absence of a failure.
    EXPECT_EQ(peer.isReachable(), std::optional<bool>(true));
    EXPECT_EQ(peer.deviceType, TemDeviceType::unknown) << "as its datagrams and probes read it";
    EXPECT_EQ(peer.emoji, QStringLiteral("🐙"));
    EXPECT_EQ(peer.colorTag, QStringLiteral("EC4899"));
    // The service's state is already checked above; the view model's list may follow in a later
    // turn of the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewModel->peers()->rowCount() == 1; }, 2000));
}

TEST_F(AddPeerFlow, AThrowingProbeIsLoggedAndShownAsAnError)
{
    probe = [](QString) -> QCoro::Task<std::optional<HttpScanResult>> {
        // The unreachable `co_return` makes the lambda a coroutine, so the exception is kept in
        // the task and comes out where the flow awaits it. Without it the throw would leave the
        // call itself.
        throw std::runtime_error("probe exploded");
        co_return std::nullopt;
    };
    surface->answerAll = std::optional<QString>(QStringLiteral("192.168.1.50"));
    testing::internal::CaptureStdout();
    test::runTask(viewModel->addPeer());
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("[Tembrel/home] add-peer failed: probe exploded"), std::string::npos) << console;
    ASSERT_EQ(surface->pills.size(), 1);
    EXPECT_EQ(surface->pills[0].message, texts().home.add_peer_error(QStringLiteral("probe exploded")));
    EXPECT_EQ(surface->pills[0].kind, Kind::error);
}

TEST_F(AddPeerFlow, APageGoneDuringTheProbeShowsNothing)
{
    Completer<std::optional<HttpScanResult>> answer;
    // The probe stays pending until `answer` is completed below, which holds the flow at a known
    // point.
    probe = [&answer](QString) { return answer.future(); };
    surface->answerAll = std::optional<QString>(QStringLiteral("192.168.1.50"));
    QCoro::Task<> flow = viewModel->addPeer();
    // A recorded probe shows that the flow is past the dialog; resetting the view model earlier
    // would test another moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probed.empty(); }, 2000));

    viewModel.reset(); // the page and its view model go while the probe runs
    answer.complete(answerFrom(QStringLiteral("192.168.1.50")));
    // Runs the flow to its end, so the missing pill is its final result and not one that is still
    // to come.
    test::runTask(std::move(flow));
    EXPECT_TRUE(surface->pills.empty());
    EXPECT_TRUE(service->currentState().devices.isEmpty()) << "a result for a page that is gone is dropped";
}

} // namespace
} // namespace tembrel
