/*
 * Runs the queue against a real engine that sends to itself, so one transfer passes through both
 * the outbound and the inbound side. The fixture supplies the engine; the test stores a setting,
 * starts the engine, sends a small folder and then reads the rows by the prefix of their ids.
 */
#include "core/engine/queue/queue_providers.h"
#include "core/services/transfer/send/file_collector.h"
#include "tests/app/core/engine/engine_fixture.h"
#include "tests/app/qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

class QueueEngineTest : public EngineFixture
{
protected:
    // Gives the first match. The prefix is enough because the test makes one transfer, and the
    // rest of the id is not known beforehand.
    std::optional<TransferRow> rowWithPrefix(const QString &prefix) const
    {
        for (const TransferRow &row : container->read(queueRowsProvider).rows)
            if (row.id.startsWith(prefix))
                return row;
        return std::nullopt;
    }
};

} // namespace

// One engine sends a folder to its own server: the queue, made at start-up, shows the send and the receive on
// the real streams and ends with the finished send and the received history entry.
TEST_F(QueueEngineTest, ASendToItselfEndsAsAFinishedSendAndAHistoryRow)
{
    // Must be stored before the engine starts, since the engine reads this file; no step below
    // accepts a request.
    runTask(storeBeforeStart()->setBool(QStringLiteral("tembrel.transfer.requireConsent"), false));
    const quint16 port = startEngineAndWait();
    container->read(queueBootstrapProvider);
    EXPECT_TRUE(container->read(queueRowsProvider).rows.isEmpty());

    QTemporaryDir source;
    QDir().mkpath(source.filePath(QStringLiteral("album")));
    // 1000 + 200000 bytes give the 201000 expected of both rows.
    for (const auto &[name, size] : {std::pair{"album/a.bin", 1000}, std::pair{"album/b.bin", 200'000}}) {
        QFile file(source.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    const CollectResult list = FileCollector::expandPathsSync({source.filePath(QStringLiteral("album"))});
    DiscoveredDevice self;
    self.alias = QStringLiteral("Yo");
    self.ip = QStringLiteral("127.0.0.1");
    self.port = port;
    self.protocol = QStringLiteral("http");
    runTask(service->sendFiles(list.files, self, false, 2, std::nullopt, {}), 30s);

    // The send and the history entry may appear in either order, so the wait asks for both in the
    // same pass.
    ASSERT_TRUE(waitUntil([&] {
        const auto sent = rowWithPrefix(QStringLiteral("out::"));
        return sent && sent->status == RowStatus::completed && rowWithPrefix(QStringLiteral("hist::"));
    }));
    const TransferRow sent = *rowWithPrefix(QStringLiteral("out::"));
    EXPECT_EQ(sent.label, QStringLiteral("album"));
    EXPECT_EQ(sent.peerAlias, QStringLiteral("Yo"));
    EXPECT_EQ(sent.progress, 1.0);
    EXPECT_EQ(sent.doneBytes, 201'000);
    EXPECT_EQ(sent.totalBytes, 201'000);
    EXPECT_TRUE(sent.outboundKey && sent.id.endsWith(*sent.outboundKey));

    const TransferRow received = *rowWithPrefix(QStringLiteral("hist::"));
    EXPECT_EQ(received.status, RowStatus::completed);
    EXPECT_EQ(received.direction, RowDirection::inbound);
    EXPECT_EQ(received.label, QStringLiteral("album"));
    EXPECT_EQ(received.totalBytes, 201'000);
    // The folder survives the trip as one top node with the two files below it.
    ASSERT_EQ(received.nodes.size(), 1);
    EXPECT_EQ(received.nodes[0].children.size(), 2);
    EXPECT_FALSE(rowWithPrefix(QStringLiteral("in::"))) << "the session has moved to the history";

    // Clears the finished send as well as the received entry, and empties the engine's own
    // history.
    container->notifier(queueRowsProvider)->clearHistory();
    EXPECT_TRUE(container->read(queueRowsProvider).rows.isEmpty());
    EXPECT_TRUE(service->server().history().isEmpty());
}
