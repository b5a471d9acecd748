#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tembrel::exclusive_files {
namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void put(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Writes through the descriptor and lets it go, as a receiver does with the files it creates.
void writeThrough(OwnedFd fd, const QByteArray &content)
{
    writeAll(fd.get(), content, QStringLiteral("test file"));
}

int errnoOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const FileSystemError &error) {
        return error.osError();
    }
    return 0;
}

class ExclusiveFiles : public ::testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    void link(const char *target, const char *name) const
    {
        ASSERT_EQ(::symlink(QFile::encodeName(path(target)).constData(), QFile::encodeName(path(name)).constData()), 0);
    }

    QTemporaryDir dir;
};

TEST_F(ExclusiveFiles, CreateNeverReusesAnEntry)
{
    writeThrough(createFileExclusive(path("new")), "data");
    EXPECT_EQ(contentOf(path("new")), "data");

    EXPECT_EQ(errnoOf([&] { createFileExclusive(path("new")); }), EEXIST);
    EXPECT_EQ(contentOf(path("new")), "data");

    put(path("victim"), "keep");
    link("victim", "planted");
    EXPECT_EQ(errnoOf([&] { createFileExclusive(path("planted")); }), EEXIST);
    link("nowhere", "dangling");
    EXPECT_EQ(errnoOf([&] { createFileExclusive(path("dangling")); }), EEXIST);
    EXPECT_FALSE(QFile::exists(path("nowhere")));
    EXPECT_EQ(contentOf(path("victim")), "keep");
}

TEST_F(ExclusiveFiles, CreateTakesTheModeAskedForAndFlushes)
{
    const mode_t mask = ::umask(022);
    {
        OwnedFd fd = createFileExclusive(path("private"), 0600);
        writeAll(fd.get(), "secret", QStringLiteral("private"));
        flushToDisk(fd.get(), path("private"));
    }
    writeThrough(createFileExclusive(path("shared")), "open");
    ::umask(mask);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("private")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(path("shared")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(contentOf(path("private")), "secret");
    EXPECT_EQ(errnoOf([&] { flushToDisk(-1, path("shared")); }), EBADF);
}

TEST_F(ExclusiveFiles, PartFileStartsOverOrAppends)
{
    writeThrough(openPartFile(path("a.part"), PartStart::Empty), "12345");
    EXPECT_EQ(contentOf(path("a.part")), "12345");
    writeThrough(openPartFile(path("a.part"), PartStart::Append), "678");
    EXPECT_EQ(contentOf(path("a.part")), "12345678");
    writeThrough(openPartFile(path("a.part"), PartStart::Empty), "x");
    EXPECT_EQ(contentOf(path("a.part")), "x");
}

TEST_F(ExclusiveFiles, PartFileRefusesLinksAndOtherEntries)
{
    put(path("victim"), "keep");
    link("victim", "sym.part");
    EXPECT_EQ(errnoOf([&] { openPartFile(path("sym.part"), PartStart::Empty); }), ELOOP);
    ASSERT_EQ(::link(QFile::encodeName(path("victim")).constData(), QFile::encodeName(path("hard.part")).constData()),
              0);
    EXPECT_EQ(errnoOf([&] { openPartFile(path("hard.part"), PartStart::Empty); }), EMLINK);
    EXPECT_EQ(contentOf(path("victim")), "keep");

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.part")));
    EXPECT_NE(errnoOf([&] { openPartFile(path("folder.part"), PartStart::Append); }), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.part")).constData(), 0600), 0);
    EXPECT_NE(errnoOf([&] { openPartFile(path("fifo.part"), PartStart::Append); }), 0);
}

TEST_F(ExclusiveFiles, RenameNeverReplaces)
{
    put(path("a.part"), "new");
    put(path("a"), "old");
    EXPECT_EQ(errnoOf([&] { renameNoReplace(path("a.part"), path("a")); }), EEXIST);
    EXPECT_EQ(contentOf(path("a")), "old");
    EXPECT_EQ(contentOf(path("a.part")), "new");

    link("nowhere", "dangling");
    EXPECT_EQ(errnoOf([&] { renameNoReplace(path("a.part"), path("dangling")); }), EEXIST);

    renameNoReplace(path("a.part"), path("b"));
    EXPECT_EQ(contentOf(path("b")), "new");
    EXPECT_FALSE(QFile::exists(path("a.part")));

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("staged")));
    renameNoReplace(path("staged"), path("placed"));
    EXPECT_TRUE(QFileInfo(path("placed")).isDir());
}

} // namespace
} // namespace tembrel::exclusive_files
