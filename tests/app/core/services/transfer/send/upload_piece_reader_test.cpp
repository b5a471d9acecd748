// The upload's read-ahead: pieces in file order from the resume offset, the digest of the whole file, a bounded
// read-ahead while nobody takes pieces, a short file seen where it ended, the buffers a send's budget allows and
// how the file it read compares with its stamp.
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/send/send_buffer_budget.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/services/transfer/send/upload_piece_reader.h"
#include "tests/support/file_tree.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;
using Piece = UploadPieceReader::Piece;

class UploadPieceReaderTest : public ::testing::Test
{
protected:
    QString write(qint64 size)
    {
        content = patternedBytes(size);
        const QString path = dir.filePath(QStringLiteral("source.bin"));
        EXPECT_TRUE(writeFile(path, content));
        return path;
    }

    // Every piece up to and including the empty one.
    static QList<Piece> readAll(UploadPieceReader &reader)
    {
        QList<Piece> pieces;
        do {
            pieces << runTask(reader.next());
        } while (!pieces.back().bytes.isEmpty());
        return pieces;
    }

    QTemporaryDir dir;
    QByteArray content;
};

TEST_F(UploadPieceReaderTest, PiecesFollowTheFileFromTheOffsetAndTheDigestCoversAll)
{
    const qint64 piece = kUploadPieceBytes;
    const struct
    {
        qint64 size;
        qint64 offset;
    } cases[] = {{0, 0},        {100, 0}, {100, 100}, {100, 37}, {3 * piece + 17, piece + 5}, {2 * piece, 2 * piece},
                 {5 * piece, 0}};
    for (const auto &c : cases) {
        const QString path = write(c.size);
        UploadPieceReader reader(path, c.size, c.offset);
        const QList<Piece> pieces = readAll(reader);
        QByteArray sent;
        qint64 at = c.offset;
        for (const Piece &p : pieces) {
            EXPECT_EQ(p.start, at) << c.size << " " << c.offset;
            EXPECT_LE(p.bytes.size(), piece);
            sent += p.bytes;
            at += p.bytes.size();
        }
        EXPECT_EQ(pieces.back().start, c.size);
        EXPECT_TRUE(sent == content.mid(c.offset)) << c.size << " " << c.offset;
        EXPECT_EQ(reader.digest(),
                  QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(reader.check({c.size, std::nullopt}).result, StampCheck::Result::Unchanged);
    }
}

TEST_F(UploadPieceReaderTest, ReadsOnlyAFewPiecesAheadAndSeesWhereAShortFileEnded)
{
    const qint64 size = 20 * kUploadPieceBytes;
    const QString path = write(size);
    UploadPieceReader reader(path, size, 0);
    // Nobody takes pieces (a paused send): the reader stops after its read-ahead.
    spin(300ms);
    ASSERT_TRUE(QFile(path).resize(0));
    const QList<Piece> pieces = readAll(reader);
    ASSERT_EQ(pieces.size(), static_cast<qsizetype>(kUploadReadAheadPieces) + 1);
    const qint64 readAhead = static_cast<qint64>(kUploadReadAheadPieces) * kUploadPieceBytes;
    EXPECT_TRUE(pieces.back().bytes.isEmpty());
    EXPECT_EQ(pieces.back().start, readAhead);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].start, i * kUploadPieceBytes);
        EXPECT_TRUE(pieces[i].bytes == content.mid(pieces[i].start, kUploadPieceBytes)) << i;
    }
}

TEST_F(UploadPieceReaderTest, DroppedWhileReadingShortBeforeTheOffsetAndMissing)
{
    const qint64 size = 16 * kUploadPieceBytes;
    const QString path = write(size);
    {
        // The read in flight, far into its resume prefix, ends on its worker unseen.
        UploadPieceReader reader(path, size, size);
    }
    spin(200ms);

    // Shorter than announced already before the resume offset: the end is seen where the file ended.
    const qint64 actual = 3 * kUploadPieceBytes + 9;
    const QString shorter = write(actual);
    UploadPieceReader resumed(shorter, 2 * actual, actual + 100);
    const QList<Piece> pieces = readAll(resumed);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces.front().start, actual);

    EXPECT_THROW(UploadPieceReader(dir.filePath(QStringLiteral("missing.bin")), 10, 0), FileSystemError);
}

// The upload's check after reading takes the size at the path for the open file's length only while the path
// still names the open file.
TEST_F(UploadPieceReaderTest, TellsTheOpenFileFromOneThatTookItsPath)
{
    const QString path = write(100);
    UploadPieceReader reader(path, 100, 0);
    readAll(reader);
    ASSERT_TRUE(QFile(path).resize(60));
    EXPECT_EQ(reader.check({100, std::nullopt}).result, StampCheck::Result::Changed);
    EXPECT_EQ(reader.check({100, std::nullopt}).length, 60);
    ASSERT_TRUE(QFile(path).resize(100));

    const QString other = dir.filePath(QStringLiteral("other.bin"));
    QFile replacement(other);
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write("seven b");
    replacement.close();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(reader.check({100, std::nullopt}).result, StampCheck::Result::Unchanged);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(reader.check({100, std::nullopt}).result, StampCheck::Result::Gone);
}

TEST(SendBufferBudgetTest, MoreUploadsGetSmallerPiecesWithinTheBudget)
{
    for (const qint64 readAhead : {qint64(0), kSendReadAheadBytes}) {
        for (const int uploads : {1, 2, 4, 8, 16}) {
            const SendBufferBudget budget(kSendBufferBudgetBytes, uploads, readAhead);
            const UploadBufferLayout &layout = budget.layout();
            EXPECT_LE(uploads * layout.totalBytes(), kSendBufferBudgetBytes) << uploads;
            EXPECT_EQ(budget.limit(), kSendBufferBudgetBytes + readAhead);
            // Enough buffers that a request holding its two pieces never stops the reading.
            EXPECT_GE(layout.pieceBuffers, 4) << uploads;
            EXPECT_GE(layout.readAheadPieces, 1) << uploads;
            EXPECT_LE(layout.readAheadPieces, layout.pieceBuffers - 3) << uploads;
            EXPECT_GE(layout.pieceBytes, kMinUploadPieceBytes) << uploads;
            EXPECT_EQ(layout.requestBufferBytes, 2 * layout.pieceBytes) << uploads;
            // Up to the default parallel limit the pieces keep their full size.
            if (uploads <= 4) {
                EXPECT_EQ(layout.pieceBytes, kUploadPieceBytes) << uploads;
            }
        }
    }
}

// Many small files go out one after another: each holds a buffer of its own size, not a whole piece.
TEST_F(UploadPieceReaderTest, ASmallFileHoldsOnlyItsSize)
{
    const auto budget = std::make_shared<SendBufferBudget>(kSendBufferBudgetBytes, 4);
    const QString path = write(100);
    {
        UploadPieceReader reader(path, 100, 0, budget);
        const QList<Piece> pieces = readAll(reader);
        ASSERT_EQ(pieces.size(), 2);
        EXPECT_TRUE(pieces.front().bytes == content);
        EXPECT_EQ(budget->held(), 100);
    }
    EXPECT_EQ(budget->held(), 0);
}

TEST_F(UploadPieceReaderTest, HeldPiecesStopTheReadingAtTheBudgetsBuffers)
{
    const auto budget = std::make_shared<SendBufferBudget>(kSendBufferBudgetBytes, 16);
    const UploadBufferLayout layout = budget->layout();
    const qint64 size = 20 * layout.pieceBytes + 5;
    const QString path = write(size);
    // Copies of the pieces, so that the reader's own buffers are free again.
    QList<Piece> copies;
    const auto keepCopy = [&copies](const Piece &piece) {
        copies << Piece{piece.start, QByteArray(piece.bytes.constData(), piece.bytes.size())};
    };
    {
        UploadPieceReader reader(path, size, 0, budget);
        // A request that holds every piece it was given: once all of the reader's buffers are out, it reads no more
        // and asks for no more memory.
        QList<Piece> held;
        for (int i = 0; i < layout.pieceBuffers; ++i) {
            held << runTask(reader.next());
        }
        spin(300ms);
        EXPECT_EQ(budget->held(), layout.pieceBuffers * layout.pieceBytes);
        // Let go: the same buffers carry the rest of the file.
        for (const Piece &piece : std::exchange(held, {})) {
            keepCopy(piece);
        }
        do {
            keepCopy(runTask(reader.next()));
        } while (!copies.back().bytes.isEmpty());
        EXPECT_EQ(reader.digest(),
                  QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(budget->peakHeld(), layout.pieceBuffers * layout.pieceBytes);
    }
    EXPECT_EQ(budget->held(), 0);
    ASSERT_EQ(copies.size(), 22);
    for (qsizetype i = 0; i + 1 < copies.size(); ++i) {
        EXPECT_EQ(copies[i].start, i * layout.pieceBytes);
        EXPECT_TRUE(copies[i].bytes == content.mid(copies[i].start, layout.pieceBytes)) << i;
    }
}

} // namespace
} // namespace tembrel::test
