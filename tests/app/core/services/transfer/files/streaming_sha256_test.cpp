/*
 * Checks a SHA-256 hasher that is fed piece by piece, and the tasks that feed it from files. Small
 * inputs are compared with fixed digests, larger ones with QCryptographicHash over the same bytes.
 * A hasher is used in one direction: add any number of pieces, finalize once, and after that or
 * after being moved from it throws. The file tasks take a hasher by move and hand it back, which
 * lets a digest continue across several ranges.
 */
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/streaming_sha256.h"

#include "tests/support/task_failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

const QString kEmptyDigest = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const QString kAbcDigest = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

QString referenceHex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray randomBytes(qsizetype size)
{
    // The buffer may start uninitialized because the loop overwrites each byte. The fixed seed
    // gives the same content on every run, so a failure can be repeated.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &b : bytes)
        b = static_cast<char>(generator.bounded(256));
    return bytes;
}

// The file is closed, and its buffer flushed, when the QFile goes out of scope, so a caller can
// read the full content from the returned path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(StreamingSha256, DigestsAreIndependentOfChunking)
{
    StreamingSha256 nothing;
    EXPECT_EQ(nothing.finalizeHex(), kEmptyDigest);

    StreamingSha256 whole;
    whole.add("abc");
    EXPECT_EQ(whole.byteCount(), 3);
    EXPECT_EQ(whole.finalizeHex(), kAbcDigest);

    StreamingSha256 split;
    split.add("a");
    // An empty piece in the middle changes neither the count nor the digest.
    split.add(QByteArrayView());
    split.add("bc");
    EXPECT_EQ(split.byteCount(), 3);
    EXPECT_EQ(split.finalizeHex(), kAbcDigest);
}

TEST(StreamingSha256, ClosedHasherNeverYieldsADigest)
{
    StreamingSha256 hasher;
    hasher.add("abc");
    EXPECT_EQ(hasher.finalizeHex(), kAbcDigest);
    EXPECT_THROW(hasher.finalizeHex(), Sha256Error);
    EXPECT_THROW(hasher.add("more"), Sha256Error);

    // Moving takes the state along: the target still yields the digest of no bytes, and the source
    // counts as closed.
    StreamingSha256 movedFrom;
    StreamingSha256 movedTo = std::move(movedFrom);
    EXPECT_THROW(movedFrom.finalizeHex(), Sha256Error);
    EXPECT_EQ(movedTo.finalizeHex(), kEmptyDigest);
}

TEST(StreamingSha256, FileDigestsMatchTheContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(test::runTask(sha256OfFile(writeFile(dir, QStringLiteral("empty"), {}))), kEmptyDigest);

    // Sizes around the read sizes, so the last piece is a single byte.
    for (const qsizetype size : {qsizetype(65537), qsizetype(4 * 1024 * 1024 + 1)}) {
        const QByteArray content = randomBytes(size);
        const QString path = writeFile(dir, QStringLiteral("f%1").arg(size), content);
        EXPECT_EQ(test::runTask(sha256OfFile(path)), referenceHex(content)) << size;
    }
}

TEST(StreamingSha256, MissingFileFailsWithFileNotFound)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const auto error = test::runTaskExpecting<FileSystemError>(sha256OfFile(missing));
    // Stops the test here if the expected error did not come, since the next lines dereference it.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("File not found"));
    EXPECT_EQ(error->path(), missing);
    // A folder exists but cannot be read as a file, and fails with the same error type.
    EXPECT_TRUE(test::runTaskExpecting<FileSystemError>(sha256OfFile(dir.path())));
}

TEST(StreamingSha256, FileRangesContinueTheHashWhereTheFileIsContinued)
{
    QTemporaryDir dir;
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17);
    const QString path = writeFile(dir, QStringLiteral("part"), content);

    // Two steps over the stored prefix, then the rest as it arrives.
    const qint64 middle = 1024 * 1024 + 3;
    const qint64 offset = 2 * 1024 * 1024 + 5;
    StreamingSha256 resumed = test::runTask(sha256AddFileRange(StreamingSha256(), path, 0, middle));
    // The hasher has to be taken back from the result each time, as the moved-from one would
    // throw. The second range starts at 1048579 and is 1048578 bytes long, ending at offset
    // 2097157.
    resumed = test::runTask(sha256AddFileRange(std::move(resumed), path, middle, offset - middle));
    EXPECT_EQ(resumed.byteCount(), offset);
    resumed.add(QByteArrayView(content).sliced(offset));
    EXPECT_EQ(resumed.finalizeHex(), referenceHex(content));

    // The length is an upper limit: a range reaching 100 bytes past the end is no error. A caller
    // that needs an exact length must compare byteCount.
    StreamingSha256 shortFile = test::runTask(sha256AddFileRange(StreamingSha256(), path, 0, content.size() + 100));
    EXPECT_EQ(shortFile.byteCount(), content.size());
    EXPECT_EQ(shortFile.finalizeHex(), referenceHex(content));
    EXPECT_EQ(test::runTask(sha256AddFileRange(StreamingSha256(), path, 0, 0)).finalizeHex(), kEmptyDigest);
    EXPECT_TRUE(test::runTaskExpecting<FileSystemError>(
        sha256AddFileRange(StreamingSha256(), dir.path() + QStringLiteral("/missing"), 0, 1)));
}

} // namespace
} // namespace tembrel
