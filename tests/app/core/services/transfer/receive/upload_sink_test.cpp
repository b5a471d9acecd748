#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/receive/upload_sink.h"
#include "platform/http/http_connection.h"
#include "platform/http/http_exchange.h"
#include "tests/support/run_task.h"
#include "tests/support/task_failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace tembrel {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kPiece = 1024 * 1024;

// A body of `count` distinct pieces of 1 MiB, all buffered and ended, as a connection would hand them over.
struct BufferedBody
{
    explicit BufferedBody(int count)
    {
        for (int i = 0; i < count; ++i) {
            QByteArray piece(kPiece, char('a' + i % 26));
            piece[0] = char(i);
            content.append(piece);
            exchange->pushChunk(piece);
        }
        exchange->endBody();
    }

    std::shared_ptr<detail::HttpExchange> exchange = std::make_shared<detail::HttpExchange>();
    HttpBodyReader reader{exchange};
    QByteArray content;
};

UploadSink::BeforePiece anyPiece()
{
    return [](qint64) -> QCoro::Task<> { co_return; };
}

TEST(UploadSink, SlowDiskHoldsTheBodyAndEveryPieceArrivesInOrder)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    BufferedBody body(40);
    UploadBufferBudget budget(8 * kPiece);
    UploadSink sink(OwnedFd(fds[1]), QStringLiteral("pipe"), {}, StreamingSha256(), budget);
    QCoro::Task<qint64> receiving = sink.receive(body.reader, anyPiece());

    // Nobody reads the pipe yet: the writer stands still, and the sink stops taking the body once it holds the
    // whole budget (it runs alone), so the rest stays with the connection (and, in real life, with the sender).
    test::spin(300ms);
    const qint64 total = body.content.size();
    EXPECT_LT(body.exchange->bufferedBytes, total);
    EXPECT_GE(body.exchange->bufferedBytes, total - budget.total() - 2 * kPiece);

    QByteArray arrived;
    std::thread reader([&arrived, fd = fds[0]] {
        char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            arrived.append(buffer, got);
    });
    const qint64 taken = test::runTask(std::move(receiving));
    reader.join(); // the sink closed its end: the reader saw the end of the stream
    ::close(fds[0]);
    EXPECT_EQ(taken, total);
    EXPECT_TRUE(arrived == body.content);
    EXPECT_EQ(sink.finalizeHex().toLatin1(),
              QCryptographicHash::hash(body.content, QCryptographicHash::Sha256).toHex());
}

// Uploads at once split the budget: while their disks stand still, all of them together take no more than the
// budget and a piece each, although the first ran alone with the whole budget before the others came; once the
// disks move, every upload arrives whole and the budget is free again.
TEST(UploadSink, SinksAtOnceShareOneBudget)
{
    constexpr int kSinks = 4;
    UploadBufferBudget budget(8 * kPiece);
    struct Stalled
    {
        int fds[2] = {-1, -1};
        std::unique_ptr<BufferedBody> body = std::make_unique<BufferedBody>(24);
        std::unique_ptr<UploadSink> sink;
        std::optional<QCoro::Task<qint64>> receiving;
        QByteArray arrived;
        qint64 taken() const { return body->content.size() - body->exchange->bufferedBytes; }
    };
    std::vector<Stalled> uploads(kSinks);
    for (Stalled &upload : uploads) {
        ASSERT_EQ(::pipe2(upload.fds, O_CLOEXEC), 0);
        upload.sink = std::make_unique<UploadSink>(OwnedFd(upload.fds[1]), QStringLiteral("pipe"), FreeSpaceQuery{},
                                                   StreamingSha256(), budget);
        upload.receiving.emplace(upload.sink->receive(upload.body->reader, anyPiece()));
    }
    test::spin(300ms);
    qint64 takenByAll = 0;
    for (const Stalled &upload : uploads) {
        EXPECT_GT(upload.taken(), 0);
        takenByAll += upload.taken();
    }
    EXPECT_LE(budget.held(), budget.total() + kSinks * kPiece);
    // Each sink also holds the piece it read last, which waits for room.
    EXPECT_LE(takenByAll, budget.total() + 2 * kSinks * kPiece);

    std::vector<std::thread> readers;
    for (Stalled &upload : uploads) {
        readers.emplace_back([&arrived = upload.arrived, fd = upload.fds[0]] {
            char buffer[64 * 1024];
            for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                arrived.append(buffer, got);
        });
    }
    for (Stalled &upload : uploads)
        EXPECT_EQ(test::runTask(std::move(*upload.receiving)), upload.body->content.size());
    for (std::thread &reader : readers)
        reader.join();
    for (Stalled &upload : uploads) {
        ::close(upload.fds[0]);
        EXPECT_TRUE(upload.arrived == upload.body->content);
    }
    EXPECT_EQ(budget.held(), 0);
}

TEST(UploadSink, FullDiskFailsWithItsErrno)
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BufferedBody body(3);
    UploadSink sink(OwnedFd(fd), QStringLiteral("/dev/full"), {}, StreamingSha256());
    const std::optional<FileSystemError> failure =
        test::runTaskExpecting<FileSystemError>(sink.receive(body.reader, anyPiece()));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isNoSpace());
}

TEST(UploadSink, StoppedUploadWritesNothingAfterItEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part"));
    BufferedBody body(12);
    UploadSink sink(exclusive_files::createFileExclusive(path), path, {});
    int pieces = 0;
    const auto failure =
        test::runTaskExpecting<std::runtime_error>(sink.receive(body.reader, [&pieces](qint64) -> QCoro::Task<> {
            if (++pieces == 5)
                throw std::runtime_error("superseded");
            co_return;
        }));
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "superseded");
    const qint64 written = QFileInfo(path).size();
    EXPECT_LE(written, 4 * kPiece);
    test::spin(100ms);
    EXPECT_EQ(QFileInfo(path).size(), written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == body.content.left(written));
}

TEST(UploadSink, FreeSpaceBelowTheMarginFailsAsAFullDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part"));
    BufferedBody body(20);
    QStringList asked;
    UploadSink sink(exclusive_files::createFileExclusive(path), path, [&asked](const QString &where) {
        asked.append(where);
        return std::optional<qint64>(kFreeSpaceMargin - 1);
    });
    const auto failure = test::runTaskExpecting<FileSystemError>(sink.receive(body.reader, anyPiece()));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isNoSpace());
    EXPECT_EQ(asked, QStringList{path});
    EXPECT_LE(QFileInfo(path).size(), UploadSink::kFreeSpaceCheckBytes);
}

} // namespace
} // namespace tembrel
