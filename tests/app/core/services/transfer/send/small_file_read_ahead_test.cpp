// The small files of a send read ahead of their uploads: whole, hashed and checked against their stamps, handed out
// in the order the uploads take them, within the budget's read-ahead share while nobody takes them, and dropped
// safely with batches still on the workers.
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/send/send_buffer_budget.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/services/transfer/send/small_file_read_ahead.h"
#include "tests/support/file_tree.h"
#include "tests/support/run_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;
using Source = SmallFileReadAhead::Source;

class SmallFileReadAheadTest : public ::testing::Test
{
protected:
    // A file of `size` bytes whose content tells it from the others; its source as the send measured it.
    Source write(size_t index, qint64 size)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(index));
        contents[index] = patternedBytes(size, static_cast<int>(index));
        EXPECT_TRUE(writeFile(path, contents[index]));
        return {index, path, *currentStamp(path)};
    }

    std::vector<Source> writeMany(size_t count, qint64 size)
    {
        std::vector<Source> sources;
        for (size_t i = 0; i < count; ++i) {
            sources.push_back(write(i, size));
        }
        return sources;
    }

    static QString sha256Of(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    std::shared_ptr<SendBufferBudget> budget =
        std::make_shared<SendBufferBudget>(kSendBufferBudgetBytes, 4, kSendReadAheadBytes);
    QTemporaryDir dir;
    std::map<size_t, QByteArray> contents;
};

TEST_F(SmallFileReadAheadTest, FilesComeWholeHashedAndCheckedInUploadOrder)
{
    std::vector<Source> sources;
    for (size_t i = 0; i < 60; ++i) {
        // Index 7 is a large file of the send, streamed by its upload and never read ahead.
        if (i != 7) {
            sources.push_back(write(i, i == 3 ? 0 : static_cast<qint64>(100 + i * 997)));
        }
    }
    // Changed and gone after the send measured them, before they were read.
    ASSERT_TRUE(QFile(sources[10].path).resize(50));
    ASSERT_TRUE(QFile::remove(sources[20].path));
    const size_t changed = sources[10].index;
    const size_t gone = sources[20].index;

    SmallFileReadAhead readAhead(sources, budget);
    EXPECT_FALSE(runTask(readAhead.take(7)).has_value());
    for (const Source &source : sources) {
        std::optional<ReadAheadFile> file = runTask(readAhead.take(source.index));
        ASSERT_TRUE(file.has_value()) << source.index;
        EXPECT_LE(budget->held(), kSendReadAheadBytes + file->bytes.size());
        if (source.index == gone) {
            EXPECT_THROW(std::rethrow_exception(file->failure), FileSystemError);
            continue;
        }
        ASSERT_FALSE(file->failure) << source.index;
        if (source.index == changed) {
            EXPECT_EQ(file->check.result, StampCheck::Result::Changed);
            EXPECT_EQ(file->check.length, 50);
            continue;
        }
        EXPECT_EQ(file->check.result, StampCheck::Result::Unchanged) << source.index;
        EXPECT_TRUE(file->bytes == contents[source.index]) << source.index;
        EXPECT_EQ(file->digest, sha256Of(contents[source.index])) << source.index;
    }
    // Each file is taken once.
    EXPECT_FALSE(runTask(readAhead.take(sources.front().index)).has_value());
    EXPECT_EQ(budget->held(), 0);
    EXPECT_LE(budget->peakHeld(), kSendReadAheadBytes + 64 * 1024);
}

// A paused send takes nothing: the reading stops within its share, and goes on once files are taken again. A taken
// file keeps its bytes charged until it is dropped.
TEST_F(SmallFileReadAheadTest, ReadingStopsWithinItsShareUntilFilesAreTaken)
{
    const std::vector<Source> sources = writeMany(400, 4096);
    SmallFileReadAhead readAhead(sources, budget);
    spin(300ms);
    EXPECT_GT(budget->held(), 0);
    EXPECT_LE(budget->held(), kSendReadAheadBytes);
    EXPECT_LT(budget->held(), 400 * 4096);

    std::optional<ReadAheadFile> first = runTask(readAhead.take(0));
    ASSERT_TRUE(first.has_value());
    for (size_t i = 1; i < sources.size(); ++i) {
        const std::optional<ReadAheadFile> file = runTask(readAhead.take(i));
        ASSERT_TRUE(file.has_value()) << i;
        EXPECT_TRUE(file->bytes == contents[i]) << i;
    }
    EXPECT_EQ(budget->held(), 4096);
    first.reset();
    EXPECT_EQ(budget->held(), 0);
    EXPECT_LE(budget->peakHeld(), kSendReadAheadBytes + 4096);
}

TEST_F(SmallFileReadAheadTest, DroppedWithBatchesOnTheWorkers)
{
    {
        SmallFileReadAhead readAhead(writeMany(100, 2000), budget);
    }
    spin(200ms);
    EXPECT_EQ(budget->held(), 0);
}

} // namespace
} // namespace tembrel::test
