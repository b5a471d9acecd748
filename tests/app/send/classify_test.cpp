/*
 * Checks how dropped paths, platform files and picker paths are turned into the entries of a send.
 * Where the disk matters, a test first builds real files, folders, links or pipes under the
 * fixture's temporary directory. It then runs the coroutine to its end with runTask and compares
 * the results by position, since their order must match the input. The last test instead turns the
 * event loop by hand, to see whether it stays live during a long walk.
 */
#include "features/send/send_classification.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tembrel;
using tembrel::test::runTask;

namespace {

class Classify : public ::testing::Test
{
protected:
    // Parent folders are made first, so a nested name such as "photos/p1.jpg" needs no earlier
    // folder() call. The destructor of the local QFile flushes and closes it on return, so the
    // size on disk is final before the path is classified.
    QString file(const QString &name, const QByteArray &content = "x")
    {
        const QString path = root.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    QString folder(const QString &name)
    {
        QDir().mkpath(root.filePath(name));
        return root.filePath(name);
    }

    // gtest builds a new fixture for each test, so names can repeat between tests, and the
    // directory goes away with the fixture.
    QTemporaryDir root;
};

// The path is taken by value because a reference could dangle once the coroutine suspends. The
// flag is a raw pointer, so the caller must keep it alive until it turns true.
QCoro::Task<> classifyAndMark(QString path, bool *finished)
{
    QStringList paths{path};
    co_await classifyPathsForSend(paths);
    *finished = true;
}

} // namespace

TEST_F(Classify, FilesAndAFolderInDropOrder)
{
    const QString a = file(QStringLiteral("a.txt"), "aaaa");
    const QString photos = folder(QStringLiteral("photos"));
    // Five bytes, which is the folder's whole totalBytes below: the empty subfolder adds an entry
    // but no size.
    file(QStringLiteral("photos/p1.jpg"), "jpeg!");
    folder(QStringLiteral("photos/empty"));
    const QString b = file(QStringLiteral("b c.pdf"), "bb");

    const ClassifyResult result = runTask(classifyPathsForSend({a, photos, b}));
    ASSERT_EQ(result.entries.size(), 3);
    const auto *first = std::get_if<DroppedFile>(&result.entries[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->file, (PickedFile{a, QStringLiteral("a.txt"), 4}));
    const auto *second = std::get_if<DroppedFolder>(&result.entries[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, photos);
    // The two are p1.jpg and a marker for "empty". The photos folder has content, so it gets no
    // marker of its own.
    ASSERT_EQ(second->contents.files.size(), 2);
    EXPECT_EQ(second->contents.totalBytes, 5);
    QStringList relatives;
    for (const SendFile &entry : second->contents.files)
        relatives.append(*entry.relativePath + (entry.isDirectory ? QStringLiteral(" (marker)") : QString()));
    // Sorted because only the order of the dropped items is checked here, not the order in which a
    // folder's content is walked.
    relatives.sort();
    EXPECT_EQ(relatives, (QStringList{QStringLiteral("photos/empty (marker)"), QStringLiteral("photos/p1.jpg")}));
    const auto *third = std::get_if<DroppedFile>(&result.entries[2]);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->file.name, QStringLiteral("b c.pdf"));
}

TEST_F(Classify, LinksMissingPathsAndOtherEntriesAreLeftOut)
{
    const QString real = file(QStringLiteral("real.txt"));
    const QString link = root.filePath(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    const QString folderLink = root.filePath(QStringLiteral("folder-link"));
    // This link points at the directory that holds it, so following it would lead back into the
    // same tree.
    ASSERT_EQ(::symlink(QFile::encodeName(root.path()).constData(), QFile::encodeName(folderLink).constData()), 0);
    const QString fifo = root.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const ClassifyResult result =
        runTask(classifyPathsForSend({link, root.filePath(QStringLiteral("gone")), folderLink, fifo, QString(), real}));
    // The real file comes last in the input, so finding it also shows that the five skipped paths
    // before it don't end the work early.
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(std::get<DroppedFile>(result.entries[0]).file.path, real);
}

TEST_F(Classify, AnEmptyFolderIsOneMarker)
{
    const QString empty = folder(QStringLiteral("new"));
    const ClassifyResult result = runTask(classifyPathsForSend({empty}));
    ASSERT_EQ(result.entries.size(), 1);
    const auto &contents = std::get<DroppedFolder>(result.entries[0]).contents;
    ASSERT_EQ(contents.files.size(), 1);
    EXPECT_TRUE(contents.files[0].isDirectory);
    // The relative path starts with the dropped folder's own name, so an empty folder's marker is
    // just that name.
    EXPECT_EQ(contents.files[0].relativePath, QStringLiteral("new"));
}

TEST_F(Classify, NamesAreTheLastComponentAsThisPlatformSeparatesThem)
{
    // On Linux a backslash is an ordinary character of a name.
    const QString odd = file(QStringLiteral("C:\\Users\\x.txt"));
    const ClassifyResult result = runTask(classifyPathsForSend({odd}));
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(std::get<DroppedFile>(result.entries[0]).file.name, QStringLiteral("C:\\Users\\x.txt"));
    EXPECT_EQ(lastPathComponent(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
    EXPECT_EQ(lastPathComponent(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST_F(Classify, PickedFilesKeepEverythingAndGetAFallbackName)
{
    // Nothing creates these paths on disk and one entry has no path at all, yet three go in and
    // three come out. Dropped paths, by contrast, are filtered.
    const ClassifyResult result = runTask(classifyPlatformFilesForSend({
        PickedFile{QStringLiteral("/p/a.jpg"), QStringLiteral("a.jpg"), 10},
        PickedFile{QString(), QString(), 0},
        PickedFile{QStringLiteral("/p/b"), QString(), 7},
    }));
    ASSERT_EQ(result.entries.size(), 3);
    EXPECT_EQ(std::get<DroppedFile>(result.entries[0]).file,
              (PickedFile{QStringLiteral("/p/a.jpg"), QStringLiteral("a.jpg"), 10}));
    EXPECT_EQ(std::get<DroppedFile>(result.entries[1]).file, (PickedFile{QString(), QStringLiteral("archivo"), 0}));
    // The path "/p/b" could have given the name "b", but an empty name gets the fixed fallback
    // even then.
    EXPECT_EQ(std::get<DroppedFile>(result.entries[2]).file.name, QStringLiteral("archivo"));
}

TEST_F(Classify, PickerPathsBecomePickedFilesWithTheirSizes)
{
    const QString a = file(QStringLiteral("a.bin"), QByteArray(1234, 'a'));
    const QList<PickedFile> files =
        runTask(pickedFilesFromPaths({a, root.filePath(QStringLiteral("gone")), QString()}));
    // One result for each input, in the same positions: a missing file stays with size 0 and an
    // empty path gives a default PickedFile.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0], (PickedFile{a, QStringLiteral("a.bin"), 1234}));
    EXPECT_EQ(files[1].size, 0);
    EXPECT_EQ(files[2], (PickedFile{}));
}

TEST_F(Classify, RunsOffTheEventLoop)
{
    for (int i = 0; i < 2000; ++i)
        file(QStringLiteral("many/f%1").arg(i));
    bool finished = false;
    int turnsMeanwhile = 0;
    // A QCoro task starts at once and runs to its first suspension inside this call. If the whole
    // walk ran here, the flag would already be true, the loop below would be skipped and the tick
    // count would stay 0.
    auto task = classifyAndMark(root.filePath(QStringLiteral("many")), &finished);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turnsMeanwhile; });
    ticker.start(0);
    // The loop has no time limit of its own: it ends only when the coroutine sets the flag.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(turnsMeanwhile, 0);
}
