// The send client against our own receive server on 127.0.0.1: a whole folder tree arrives complete and verified, and
// a send paused for longer than every connection deadline of the server resumes and completes.
#include "send_fixture.h"

#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/send/file_collector.h"
#include "platform/settings/settings_store.h"
#include "tests/platform/stdout_capture.h"

namespace tembrel::test {
namespace {

class OwnReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        receiveDir = home.filePath(QStringLiteral("received"));
        settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("settings.json")));
        events.follow(client);
    }

    void startServer(ReceiveServerTimings timings = {})
    {
        server = std::make_unique<TransferHttpServer>(receiveDir, 0, settings.get(), timings);
        server->setBindAddress(QHostAddress(QHostAddress::LocalHost));
        runTask(server->start());
        completions = server->completed().subscribe(&context, [this](const TransferCompleted &) { ++completed; });
    }

    void TearDown() override
    {
        runTask(client.close());
        if (server)
            runTask(server->dispose());
    }

    QByteArray write(const QString &relative, qint64 size)
    {
        const QString path = source.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) {
            content[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return content;
    }

    DiscoveredDevice target() const
    {
        return loopbackPeer(QStringLiteral("Receiver"), QString(), server->actualPort());
    }

    QTemporaryDir home;
    QTemporaryDir source;
    QString receiveDir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TransferHttpServer> server;
    TransferClient client;
    EventLog events;
    QObject context;
    Subscription completions;
    int completed = 0;
};

TEST_F(OwnReceiverTest, FolderTreeArrivesCompleteAndVerified)
{
    startServer();
    const std::map<QString, QByteArray> files{
        {QStringLiteral("album/a.txt"), write(QStringLiteral("album/a.txt"), 100)},
        {QStringLiteral("album/zero.bin"), write(QStringLiteral("album/zero.bin"), 0)},
        {QStringLiteral("album/sub/b.bin"), write(QStringLiteral("album/sub/b.bin"), 200 * 1024)},
        {QStringLiteral("album/sub/deeper/c.bin"), write(QStringLiteral("album/sub/deeper/c.bin"), 3 * 1024 * 1024)},
    };
    QDir().mkpath(source.filePath(QStringLiteral("album/empty")));
    const CollectResult list = FileCollector::expandPathsSync({source.filePath(QStringLiteral("album"))});
    ASSERT_EQ(list.files.size(), 5);

    auto sending = client.sendFiles(list.files, target(), false, 3, std::nullopt, {}, testSender());
    const SendOutcome outcome = runTask(outcomeOf(std::move(sending)), 60s);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    spin(50ms);

    for (const auto &[relative, content] : files) {
        QFile stored(receiveDir + QLatin1Char('/') + relative);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << relative.toStdString();
        EXPECT_TRUE(stored.readAll() == content) << relative.toStdString();
    }
    EXPECT_TRUE(QFileInfo(receiveDir + QStringLiteral("/album/empty")).isDir());
    EXPECT_EQ(completed, 1);

    ASSERT_GE(events.order.size(), 3);
    EXPECT_EQ(events.order.front(), QStringLiteral("started"));
    EXPECT_EQ(events.order.back(), QStringLiteral("completed"));
    EXPECT_EQ(events.order.count(QStringLiteral("started")), 1);
    EXPECT_EQ(events.order.count(QStringLiteral("completed")), 1);
    EXPECT_EQ(events.order.count(QStringLiteral("failed")), 0);
    EXPECT_EQ(events.order.count(QStringLiteral("progress")), events.order.size() - 2);
    EXPECT_EQ(events.started.front().totalBytes, 100 + 200 * 1024 + 3 * 1024 * 1024);
}

// A peer that announces "https" while its server speaks plain HTTP: the handshake fails, and the user reads what is
// wrong instead of the network help.
TEST_F(OwnReceiverTest, AnHttpsAnnouncementServedOverHttpSaysSo)
{
    startServer();
    write(QStringLiteral("a.txt"), 10);
    DiscoveredDevice announcingHttps = target();
    announcingHttps.protocol = QStringLiteral("https");
    auto sending = client.sendFiles({SendFile{source.filePath(QStringLiteral("a.txt")), std::nullopt, false}},
                                    announcingHttps, false, 1, std::nullopt, {}, testSender());
    const SendOutcome outcome = runTask(outcomeOf(std::move(sending)), 90s);
    EXPECT_EQ(outcome.error, QStringLiteral("Bad state: Receiver se anuncia con HTTPS, pero su servidor responde por "
                                            "HTTP. Vuelve a buscar dispositivos o reinicia Tembrel en Receiver."));
    EXPECT_EQ(completed, 0);
}

// At the parallel limit of 16 every upload buffers a sixteenth of what the send may hold, so the send together stays
// within its budget, by its own accounting, and every file still arrives verified.
TEST_F(OwnReceiverTest, SixteenParallelUploadsStayWithinTheSendsBufferBudget)
{
    startServer();
    std::map<QString, QByteArray> files;
    for (int i = 0; i < 16; ++i) {
        const QString relative = QStringLiteral("many/f%1.bin").arg(i);
        files[relative] = write(relative, 2 * 1024 * 1024 + i);
    }
    const CollectResult list = FileCollector::expandPathsSync({source.filePath(QStringLiteral("many"))});
    ASSERT_EQ(list.files.size(), 16);

    auto sending = client.sendFiles(list.files, target(), false, 16, std::nullopt, {}, testSender());
    const SendOutcome outcome = runTask(outcomeOf(std::move(sending)), 120s);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    for (const auto &[relative, content] : files) {
        QFile stored(receiveDir + QLatin1Char('/') + relative);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << relative.toStdString();
        EXPECT_TRUE(stored.readAll() == content) << relative.toStdString();
    }
    EXPECT_LE(client.peakSendBufferBytes(), kSendBufferBudgetBytes);
    // Every upload's buffers were counted: sixteen of them started at once, each holding a piece and curl's buffer.
    EXPECT_GE(client.peakSendBufferBytes(), 16 * 2 * kMinUploadPieceBytes);
}

// Paused first by the receiver and then by the sender, each for several times every deadline of the server's
// connections: the upload's body was authorised, so its silence is never cut, and the one request completes.
TEST_F(OwnReceiverTest, ASendPausedLongerThanEveryDeadlineResumesAndCompletesVerified)
{
    ReceiveServerTimings timings;
    timings.connections.headerTimeout = 200ms;
    timings.connections.keepAliveTimeout = 200ms;
    timings.connections.tlsHandshakeTimeout = 200ms;
    timings.connections.lingerTimeout = 200ms;
    timings.connections.bodyPaceWindow = 200ms;
    startServer(timings);
    const QByteArray content = write(QStringLiteral("paused.bin"), 64 * 1024 * 1024);
    QString sessionId;
    bool receiverPaused = false;
    const Subscription incoming = server->incomingRequests().subscribe(
        &context, [&](const TransferRequest &request) { sessionId = request.session->sessionId; });
    const Subscription progress = server->progress().subscribe(&context, [&](const TransferProgress &) {
        if (!receiverPaused && !sessionId.isEmpty()) {
            receiverPaused = true;
            server->pause(sessionId);
        }
    });

    SendOutcome outcome;
    const std::string log = captureStdout([&] {
        auto sending = client.sendFiles({SendFile{source.filePath(QStringLiteral("paused.bin")), std::nullopt, false}},
                                        target(), false, 1, std::nullopt, {}, testSender());
        for (int i = 0; i < 3000 && !receiverPaused; ++i)
            spin(10ms);
        if (!receiverPaused)
            return;
        const QString sendId = events.started.back().sendId;
        client.pause(sendId);
        spin(1500ms); // the receiver writes nothing
        server->resume(sessionId);
        spin(1500ms); // the sender sends nothing
        client.resume(sendId);
        outcome = runTask(outcomeOf(std::move(sending)), 60s);
    });
    ASSERT_TRUE(receiverPaused);
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    QFile stored(receiveDir + QStringLiteral("/paused.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == content);
    EXPECT_EQ(completed, 1);
    const auto uploads = [&] {
        int count = 0;
        for (std::size_t at = log.find("POST /api/tembrel/v1/upload "); at != std::string::npos;
             at = log.find("POST /api/tembrel/v1/upload ", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(uploads(), 1) << log;
    EXPECT_EQ(log.find("too slowly"), std::string::npos) << log;
}

// A small file goes out whole with its request, so a pause holds the request back: the watchdog's probes still keep
// the session alive on a receiver that ends idle sessions, for many times its idle limit, and the resumed upload
// completes.
TEST_F(OwnReceiverTest, APausedSmallSendOutlastsTheReceiversIdleLimit)
{
    ReceiveServerTimings timings;
    timings.idleTimeout = 500ms;
    timings.sweepPeriod = 50ms;
    startServer(timings);
    const QByteArray content = write(QStringLiteral("small.txt"), 1000);
    SendClientTimings fast;
    fast.stallWhileIdle = 200ms;
    fast.watchdogPeriod = 50ms;
    fast.statusQueryTimeout = 300ms;
    TransferClient pausing(TransferClientOptions{fast, {}});
    EventLog log;
    log.follow(pausing);
    // Paused once the receiver holds the announcement, before any upload.
    server->setConsentHandler([&](std::shared_ptr<ReceiveSession>) -> QCoro::Task<bool> {
        if (!log.started.isEmpty())
            pausing.pause(log.started.back().sendId);
        co_return true;
    });

    auto sending = pausing.sendFiles({SendFile{source.filePath(QStringLiteral("small.txt")), std::nullopt, false}},
                                     target(), false, 1, std::nullopt, {}, testSender());
    ASSERT_TRUE(waitUntil([&] { return server->activeSessions().size() == 1; }));
    const QString sendId = log.started.back().sendId;
    EXPECT_TRUE(pausing.controlState(sendId).paused);
    spin(2500ms); // five idle limits
    EXPECT_EQ(server->activeSessions().size(), 1);
    pausing.resume(sendId);
    const SendOutcome outcome = runTask(outcomeOf(std::move(sending)), 30s);
    runTask(pausing.close());
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    QFile stored(receiveDir + QStringLiteral("/small.txt"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == content);
    EXPECT_EQ(completed, 1);
}

} // namespace
} // namespace tembrel::test
