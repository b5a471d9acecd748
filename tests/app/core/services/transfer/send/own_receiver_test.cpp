// The send client against our own receive server on 127.0.0.1: a whole folder tree arrives complete and verified.
#include "send_fixture.h"

#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/send/file_collector.h"
#include "platform/settings/settings_store.h"

namespace tembrel::test {
namespace {

class OwnReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        receiveDir = home.filePath(QStringLiteral("received"));
        settings = std::make_unique<SettingsStore>(home.filePath(QStringLiteral("settings.json")));
        server = std::make_unique<TransferHttpServer>(receiveDir, 0, settings.get());
        runTask(server->start());
        completions = server->completed().subscribe(&context, [this](const TransferCompleted &) { ++completed; });
        events.follow(client);
    }

    void TearDown() override
    {
        runTask(client.close());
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

    static SenderInfo sender()
    {
        SenderInfo info;
        info.alias = QStringLiteral("Me");
        info.deviceType = QStringLiteral("desktop");
        info.fingerprint = QStringLiteral("my-fingerprint");
        info.port = 54317;
        info.protocol = QStringLiteral("http");
        return info;
    }

    DiscoveredDevice target() const
    {
        DiscoveredDevice device;
        device.alias = QStringLiteral("Receiver");
        device.ip = QStringLiteral("127.0.0.1");
        device.port = server->actualPort();
        device.protocol = QStringLiteral("http");
        return device;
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
    const std::map<QString, QByteArray> files{
        {QStringLiteral("album/a.txt"), write(QStringLiteral("album/a.txt"), 100)},
        {QStringLiteral("album/zero.bin"), write(QStringLiteral("album/zero.bin"), 0)},
        {QStringLiteral("album/sub/b.bin"), write(QStringLiteral("album/sub/b.bin"), 200 * 1024)},
        {QStringLiteral("album/sub/deeper/c.bin"), write(QStringLiteral("album/sub/deeper/c.bin"), 3 * 1024 * 1024)},
    };
    QDir().mkpath(source.filePath(QStringLiteral("album/empty")));
    const CollectResult list = FileCollector::expandPathsSync({source.filePath(QStringLiteral("album"))});
    ASSERT_EQ(list.files.size(), 5);

    auto sending = client.sendFiles(list.files, target(), false, 3, std::nullopt, {}, sender());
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

} // namespace
} // namespace tembrel::test
