#include "core/services/transfer/files/app_cache_sweep.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using tembrel::sweepAppCache;
using tembrel::test::runTask;

namespace {

class AppCacheSweep : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return temp.filePath(name); }

    void write(const QString &name, qint64 bytes) const
    {
        QFileInfo(path(name)).dir().mkpath(QStringLiteral("."));
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(bytes, 'x')), bytes);
    }

    void link(const QString &target, const QString &name) const { ASSERT_TRUE(QFile::link(target, path(name))); }

    bool exists(const QString &name) const
    {
        return QFileInfo(path(name)).exists() || QFileInfo(path(name)).isSymLink();
    }

    QTemporaryDir temp;   // the temporary folder swept
    QTemporaryDir others; // somewhere else, which links point into
};

} // namespace

TEST_F(AppCacheSweep, DeletesOnlyTheApplicationsEntriesAndCountsTheirBytes)
{
    write(QStringLiteral("tembrel-text-1.txt"), 5);
    write(QStringLiteral("tembrel-zip-2/Tembrel.zip"), 1000);
    write(QStringLiteral("tembrel-zip-3/inner/deep/a.bin"), 20);
    write(QStringLiteral("report.tmp"), 7);
    write(QStringLiteral("Tembrel-upper.txt"), 3); // the prefix is matched exactly

    EXPECT_EQ(runTask(sweepAppCache(temp.path())), 1025);
    EXPECT_FALSE(exists(QStringLiteral("tembrel-text-1.txt")));
    EXPECT_FALSE(exists(QStringLiteral("tembrel-zip-2")));
    EXPECT_FALSE(exists(QStringLiteral("tembrel-zip-3")));
    EXPECT_TRUE(exists(QStringLiteral("report.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("Tembrel-upper.txt")));
    EXPECT_EQ(runTask(sweepAppCache(temp.path())), 0);
}

TEST_F(AppCacheSweep, RemovesPlantedLinksWithoutFollowingThem)
{
    QDir(others.path()).mkpath(QStringLiteral("folder"));
    QFile target(others.filePath(QStringLiteral("folder/keep.bin")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(QByteArray(50, 'k'));
    target.close();

    link(others.filePath(QStringLiteral("folder")), QStringLiteral("tembrel-zip-link"));
    link(others.filePath(QStringLiteral("folder/keep.bin")), QStringLiteral("tembrel-text-link.txt"));
    link(others.filePath(QStringLiteral("missing")), QStringLiteral("tembrel-dangling"));
    write(QStringLiteral("tembrel-zip-9/Tembrel.zip"), 10);
    link(others.filePath(QStringLiteral("folder")), QStringLiteral("tembrel-zip-9/inside-link"));

    EXPECT_EQ(runTask(sweepAppCache(temp.path())), 10);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(QFileInfo(others.filePath(QStringLiteral("folder/keep.bin"))).size(), 50);
}

TEST_F(AppCacheSweep, LeavesEntriesOfOtherUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    constexpr uid_t nobody = 65534;
    write(QStringLiteral("tembrel-text-foreign.txt"), 4);
    write(QStringLiteral("tembrel-zip-mixed/mine.bin"), 6);
    write(QStringLiteral("tembrel-zip-mixed/theirs.bin"), 8);
    write(QStringLiteral("tembrel-text-mine.txt"), 2);
    ASSERT_EQ(::chown(QFile::encodeName(path(QStringLiteral("tembrel-text-foreign.txt"))).constData(), nobody, nobody),
              0);
    ASSERT_EQ(
        ::chown(QFile::encodeName(path(QStringLiteral("tembrel-zip-mixed/theirs.bin"))).constData(), nobody, nobody),
        0);

    // The folder that still holds a foreign file stays and counts nothing, though its own file went.
    EXPECT_EQ(runTask(sweepAppCache(temp.path())), 2);
    EXPECT_TRUE(exists(QStringLiteral("tembrel-text-foreign.txt")));
    EXPECT_TRUE(exists(QStringLiteral("tembrel-zip-mixed/theirs.bin")));
    EXPECT_FALSE(exists(QStringLiteral("tembrel-zip-mixed/mine.bin")));
    EXPECT_FALSE(exists(QStringLiteral("tembrel-text-mine.txt")));
}

TEST_F(AppCacheSweep, AnEmptyOrMissingFolderFreesNothing)
{
    EXPECT_EQ(runTask(sweepAppCache(temp.path())), 0);
    EXPECT_EQ(runTask(sweepAppCache(temp.filePath(QStringLiteral("missing")))), 0);
}
