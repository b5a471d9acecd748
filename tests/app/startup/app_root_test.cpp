/*
 * Runs a whole AppRoot on the engine fixture's setup and checks two effects from outside: a text
 * uploaded over HTTP reaches the system clipboard, and a return to the application sends one more
 * discovery burst. The upload takes two requests, since the second needs the session id and token
 * from the first reply. Both tests poll for the engine before acting, because it comes up only
 * after the root's constructor has returned.
 */
#include "core/services/transfer/records/prepare_upload.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "startup/app_root.h"
#include "tests/app/core/engine/engine_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tembrel {
namespace {

using namespace std::chrono_literals;

using test::RawHttpClient;
using test::runTask;
using test::waitUntil;

// The application's root over a real engine: a text a peer sends as a clipboard text file lands on the system
// clipboard.
class AppRootTest : public test::EngineFixture
{
protected:
    // The container is disposed of while its root still exists, and the fixture is torn down last.
    // The check covers a test that stops before it creates a root.
    void TearDown() override
    {
        if (root)
            runTask(root->container().dispose());
        root.reset();
        EngineFixture::TearDown();
    }

    // Opens a new client for each request. Callers assert that the result holds a value before
    // they read it.
    std::optional<test::RawResponse> post(quint16 port, const QByteArray &target, const QByteArray &body)
    {
        RawHttpClient client(port, false);
        client.send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return client.read();
    }

    std::unique_ptr<AppRoot> root;
};

TEST_F(AppRootTest, StartsTheEngineAfterStartUpAndPutsReceivedTextsOnTheClipboard)
{
    // Stored before the root is built, so the setting is in place when the engine starts; no step
    // below answers a consent request.
    runTask(storeBeforeStart()->setBool(QStringLiteral("tembrel.transfer.requireConsent"), false));
    // A known different text keeps the final check from passing on what the clipboard already
    // held.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    root = std::make_unique<AppRoot>(setup(), std::vector<RouteEntry>());
    EXPECT_FALSE(root->container().exists(transferServiceProvider)) << "the engine starts right after start-up";
    ASSERT_TRUE(waitUntil(
        [&] {
            return root->container().exists(discoveryServiceProvider) &&
                   root->container().read(transferServiceProvider)->server().isListening();
        },
        10s));
    const quint16 port = root->container().read(transferServiceProvider)->server().actualPort();

    // The escapes are one emoji in four UTF-8 bytes, so the declared size is 5 + 4 = 9 bytes, not
    // the number of characters.
    const QByteArray text = "hola \xF0\x9F\x91\x8B";
    const QByteArray body = "{\"info\":{\"alias\":\"Sala\",\"deviceModel\":null,\"deviceType\":\"desktop\","
                            "\"fingerprint\":\"fp-sala\",\"port\":54317,\"protocol\":\"http\"},\"files\":{\"t\":{"
                            "\"id\":\"t\",\"fileName\":\"tembrel-text-1700000000000.txt\",\"size\":" +
                            QByteArray::number(text.size()) + "}}}";
    const auto prepared = post(port, "/api/tembrel/v1/prepare-upload", body);
    ASSERT_TRUE(prepared);
    ASSERT_EQ(prepared->status, 200) << prepared->body;
    const auto session = PrepareUploadResponse::fromJson(*json::parse(std::string_view(prepared->body)));
    const auto uploaded = post(port,
                               "/api/tembrel/v1/upload?sessionId=" + session.sessionId.toUtf8() +
                                   "&fileId=t&token=" + session.files.find(QStringLiteral("t"))->toUtf8(),
                               text);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->status, 200) << uploaded->body;
    // Polled, because the clipboard may change only after the upload has been answered.
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QString::fromUtf8(text); }, 5s));
}

TEST_F(AppRootTest, ReturningToTheApplicationMakesDiscoveryAnnounceAgain)
{
    root = std::make_unique<AppRoot>(setup(), std::vector<RouteEntry>());
    ASSERT_TRUE(waitUntil(
        [&] {
            return root->container().exists(discoveryServiceProvider) &&
                   root->container().read(discoveryServiceProvider)->isStarted();
        },
        10s));
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // Start-up may already have sent bursts, so the checks below compare against this count.
    const std::size_t burstsBefore = transport->bursts.size();

    // The platform reports the application active once at start and again after each return to it.
    Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
    // Read with no wait in between, so the handler has to run inside the emit.
    EXPECT_EQ(transport->bursts.size(), burstsBefore) << "the first activation is the start itself";
    Q_EMIT application->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT application->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(transport->bursts.size(), burstsBefore + 1);
    EXPECT_EQ(transport->bursts.back().first, 3);
    EXPECT_EQ(transport->bursts.back().second, std::chrono::milliseconds(50));
}

} // namespace
} // namespace tembrel
