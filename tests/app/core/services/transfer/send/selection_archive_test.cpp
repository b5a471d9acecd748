/*
 * Packs a send list into one zip in a temporary folder, then unpacks it with the receive side's
 * own extraction, with no server or network between them. Each test writes source files, runs
 * compressSelection to its end through runTask, and checks either the archive on disk or what
 * extractArchive leaves in the receiving folder. The last tests cover the archive's lifetime: its
 * folder is separate for each send, and the cache sweep spares it only while the PackedSelection
 * is held.
 */
#include "core/services/transfer/files/app_cache_sweep.h"
#include "core/services/transfer/receive/archive_extraction.h"
#include "core/services/transfer/send/selection_archive.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using tembrel::SendFile;
using tembrel::test::runTask;

namespace {

class SelectionArchive : public ::testing::Test
{
protected:
    // Creates the parent folders first, because QFile does not make them. The file is closed when
    // this returns, so its content is on disk before anything packs it.
    QString source(const QString &name, const QByteArray &content) const
    {
        const QString path = picked.filePath(name);
        QFileInfo(path).dir().mkpath(QStringLiteral("."));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir picked; // what the user chose
    QTemporaryDir temp;   // the temporary folder
    QTemporaryDir receive;
};

} // namespace

TEST_F(SelectionArchive, PacksTheSendListSoTheReceiverUnpacksItAsSent)
{
    // Two entries have nothing on disk: "Álbum/empty" is never created, so its folder entry can
    // only come from the list, and "gone.txt" stands for a file that vanished after it was chosen,
    // which must not fail the rest.
    const QList<SendFile> list = {
        {source(QStringLiteral("solo ✓.txt"), "solo"), std::nullopt, false},
        {picked.filePath(QStringLiteral("Álbum")), QStringLiteral("Álbum"), true},
        {source(QStringLiteral("Álbum/a.jpg"), "jpeg"), QStringLiteral("Álbum/a.jpg"), false},
        {source(QStringLiteral("Álbum/sub/b.txt"), QByteArray(300000, 'b')), QStringLiteral("Álbum/sub/b.txt"), false},
        {picked.filePath(QStringLiteral("Álbum/empty")), QStringLiteral("Álbum/empty"), true},
        {picked.filePath(QStringLiteral("gone.txt")), std::nullopt, false},
    };
    const auto packed = runTask(tembrel::compressSelection(list, temp.path()));
    ASSERT_TRUE(packed);
    const SendFile &archive = packed->archive;
    EXPECT_FALSE(archive.relativePath);
    EXPECT_FALSE(archive.isDirectory);
    const QFileInfo info(archive.path);
    EXPECT_EQ(info.fileName(), QStringLiteral("Tembrel.zip"));
    EXPECT_TRUE(info.dir().dirName().startsWith(QStringLiteral("tembrel-zip-")));
    bool digits = false;
    // "tembrel-zip-" is 12 characters long, so the rest of the name must parse as a number; an
    // empty rest would fail too.
    info.dir().dirName().mid(12).toLongLong(&digits);
    EXPECT_TRUE(digits);
    EXPECT_EQ(info.dir().path(), QDir(temp.path()).filePath(info.dir().dirName()));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(info.path()).constData(), &status), 0);
    // The mask drops the file type bits. Only the owner may enter the folder, since it holds a
    // copy of the user's files.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    tembrel::ExtractionJob job;
    job.archivePath = archive.path;
    job.stagingDir = tembrel::extractStagingDir(receive.path(), QStringLiteral("s"));
    job.destinationDir = receive.path();
    job.isCurrent = [] { return true; };
    const tembrel::ExtractionReport report = runTask(tembrel::extractArchive(job));
    EXPECT_TRUE(report.extracted) << qPrintable(report.failure);
    // The solo file, a.jpg and b.txt: folder entries are not counted, and the missing file was
    // left out.
    EXPECT_EQ(report.files.size(), 3);
    QFile b(receive.filePath(QStringLiteral("Álbum/sub/b.txt")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray(300000, 'b'));
    EXPECT_TRUE(QFileInfo::exists(receive.filePath(QStringLiteral("solo ✓.txt"))));
    // The empty folder travels as a folder entry.
    EXPECT_TRUE(QFileInfo(receive.filePath(QStringLiteral("Álbum/empty"))).isDir());
}

TEST_F(SelectionArchive, TwoFilesOfOneNameBothArrive)
{
    // Without a relative path an entry is packed under its file name alone, so the three a.pdf
    // collide although their folders differ. The first in the list keeps its name and later ones
    // are numbered before the extension. The leading dot of ".hidden" starts no extension, so its
    // number goes at the end.
    const QList<SendFile> list = {
        {source(QStringLiteral("one/a.pdf"), "first"), std::nullopt, false},
        {source(QStringLiteral("two/a.pdf"), "second"), std::nullopt, false},
        {source(QStringLiteral("three/a.pdf"), "third"), std::nullopt, false},
        {source(QStringLiteral("four/.hidden"), "h1"), std::nullopt, false},
        {source(QStringLiteral("five/.hidden"), "h2"), std::nullopt, false},
    };
    const auto archive = runTask(tembrel::compressSelection(list, temp.path()));
    ASSERT_TRUE(archive);
    tembrel::ExtractionJob job;
    job.archivePath = archive->archive.path;
    job.stagingDir = tembrel::extractStagingDir(receive.path(), QStringLiteral("s"));
    job.destinationDir = receive.path();
    job.isCurrent = [] { return true; };
    const tembrel::ExtractionReport report = runTask(tembrel::extractArchive(job));
    EXPECT_TRUE(report.extracted) << qPrintable(report.failure);
    // The marker makes a file that never arrived read differently from one that arrived empty.
    const auto read = [this](const QString &name) {
        QFile file(receive.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(read(QStringLiteral("a.pdf")), "first");
    EXPECT_EQ(read(QStringLiteral("a (1).pdf")), "second");
    EXPECT_EQ(read(QStringLiteral("a (2).pdf")), "third");
    EXPECT_EQ(read(QStringLiteral(".hidden")), "h1");
    EXPECT_EQ(read(QStringLiteral(".hidden (1)")), "h2");
}

TEST_F(SelectionArchive, NothingLeftToPackMakesNoArchive)
{
    const QList<SendFile> list = {{picked.filePath(QStringLiteral("gone.txt")), std::nullopt, false}};
    EXPECT_FALSE(runTask(tembrel::compressSelection(list, temp.path())));
    // No folder may stay behind when there is nothing to pack.
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(SelectionArchive, EverySendGetsItsOwnFolder)
{
    const QList<SendFile> list = {{source(QStringLiteral("a.txt"), "a"), std::nullopt, false}};
    // Only the path is kept: the PackedSelection itself dies at the end of this statement, so the
    // checks below also show that letting go of it does not delete the archive.
    const QString first = runTask(tembrel::compressSelection(list, temp.path()))->archive.path;
    const QString second = runTask(tembrel::compressSelection(list, temp.path()))->archive.path;
    EXPECT_NE(QFileInfo(first).path(), QFileInfo(second).path());
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
}

TEST_F(SelectionArchive, TheCacheSweepLeavesTheFolderAloneWhileTheArchiveIsHeld)
{
    const QList<SendFile> list = {{source(QStringLiteral("a.txt"), QByteArray(4000, 'a')), std::nullopt, false}};
    std::optional<tembrel::PackedSelection> packed = runTask(tembrel::compressSelection(list, temp.path()));
    ASSERT_TRUE(packed);
    const QString archive = packed->archive.path;
    EXPECT_EQ(runTask(tembrel::sweepAppCache(temp.path())), 0);
    ASSERT_TRUE(QFileInfo::exists(archive));
    // Taken while the file still exists, to compare with the bytes the second sweep reports as
    // freed.
    const qint64 size = QFileInfo(archive).size();
    // Ends the hold. Until here the sweep had to skip the folder and report 0; from here it may
    // remove the archive together with its folder.
    packed.reset();
    EXPECT_EQ(runTask(tembrel::sweepAppCache(temp.path())), size);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive).path()));
}
