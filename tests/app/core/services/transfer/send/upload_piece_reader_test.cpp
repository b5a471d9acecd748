// The upload's read-ahead: pieces in file order from the resume offset, the digest of the whole file, a bounded
// read-ahead while nobody takes pieces, and a short file seen where it ended.
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/services/transfer/send/upload_piece_reader.h"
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
        content = QByteArray(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) {
            content[i] = static_cast<char>((i * 11 + i / 4093) & 0xff);
        }
        const QString path = dir.filePath(QStringLiteral("source.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    // Every piece up to and including the empty one.
    static QList<Piece> readAll(UploadPieceReader &reader)
    {
        return runTask([](UploadPieceReader &reader) -> QCoro::Task<QList<Piece>> {
            QList<Piece> pieces;
            do {
                auto next = reader.next();
                pieces << co_await std::move(next);
            } while (!pieces.back().bytes.isEmpty());
            co_return pieces;
        }(reader));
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
        EXPECT_EQ(reader.openLength(), c.size);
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

} // namespace
} // namespace tembrel::test
