/*
 * Checks how chosen paths are expanded into the list of files and folders to send. Each test
 * builds a small tree in its own temporary folder, runs the collector and compares the entries,
 * and often the byte total, with what the tree holds. Order is compared between the chosen paths
 * but not inside a folder, where the listing order is not fixed. Two cases need another user or
 * another root directory, so they run in a forked child and compare what it printed.
 */
#include "core/services/transfer/send/file_collector.h"
#include "tests/support/run_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include <pwd.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tembrel {

// Lets GoogleTest show entries readably in failure messages. It is found by argument-dependent
// lookup, so it has to stay in the namespace of SendFile and can't move into the unnamed one
// below.
void PrintTo(const SendFile &file, std::ostream *out)
{
    *out << "{" << file.path.toStdString() << ", " << (file.relativePath ? file.relativePath->toStdString() : "none")
         << ", " << (file.isDirectory ? "folder" : "file") << "}";
}

namespace {

using ::testing::UnorderedElementsAre;

// An exit code of -1 also covers a pipe or fork that failed and a child ended by a signal.
struct ChildRun
{
    int exitCode = -1; // -1: the child did not exit normally
    std::string out;   // what it wrote to standard output
};

// Runs `body` in a child process (for what the test process must not do itself: change its user or its root) and
// collects its output; the child exits with 0 after `body` unless `body` exits first.
ChildRun runInChild(const std::function<void()> &body)
{
    // Text still in the stdio buffer would be copied by the fork and turn up in the child's
    // collected output.
    std::fflush(stdout);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        body();
        // _exit does not flush stdio, so without this the printed text would be lost. A body that
        // calls _exit itself loses what it has not flushed.
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildRun run;
    char buffer[512];
    // Reads to the end before waiting: a child that had filled the pipe would block, and a parent
    // already waiting for it would never return. The end is seen once no write end is open, hence
    // the close of the parent's own copy above.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

class FileCollectorTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    // Creates missing parent folders too. A failed assertion leaves this helper but not the test
    // that called it.
    void makeFile(const QString &relative, qint64 size)
    {
        QFile file(path(relative));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    void makeFolder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    // The link gets an absolute target. Its parent folder must already exist, so links are made
    // after the files and folders around them.
    void makeLink(const QString &target, const QString &relative)
    {
        ASSERT_TRUE(QFile::link(path(target), path(relative)));
    }

    // These two build the expected entries that come from a chosen folder, whose relative path
    // starts with that folder's name. A file chosen by itself has no relative path and is written
    // out in the tests.
    static SendFile file(const QString &path, const QString &relative) { return {path, relative, false}; }
    static SendFile folder(const QString &path, const QString &relative) { return {path, relative, true}; }

    QTemporaryDir m_root;
};

// The tree: a file chosen by itself, and a folder with a file, a hidden file, a nested folder, an empty folder,
// a link to a file and a link to a folder.
TEST_F(FileCollectorTest, ExpandsFilesFoldersAndSkipsLinks)
{
    makeFile(QStringLiteral("x.txt"), 3);
    makeFile(QStringLiteral("photos/p1.jpg"), 5);
    makeFile(QStringLiteral("photos/.hidden"), 2);
    makeFile(QStringLiteral("photos/trip/day1/d.jpg"), 11);
    makeFolder(QStringLiteral("photos/empty"));
    // Following this link would add an entry and 3 more bytes; following the next one would repeat
    // d.jpg.
    makeLink(QStringLiteral("x.txt"), QStringLiteral("photos/link-to-file"));
    makeLink(QStringLiteral("photos/trip"), QStringLiteral("photos/link-to-folder"));

    // Goes through the asynchronous call; the other tests use the synchronous one.
    const CollectResult result =
        test::runTask(FileCollector::expandPaths({path(QStringLiteral("x.txt")), path(QStringLiteral("photos"))}));

    // x.txt and four entries under photos. The folder trip gets none of its own, because the
    // relative path of d.jpg already names it.
    ASSERT_EQ(result.files.size(), 5);
    EXPECT_EQ(result.files.first(), (SendFile{path(QStringLiteral("x.txt")), std::nullopt, false}));
    EXPECT_THAT(result.files.mid(1),
                UnorderedElementsAre(
                    file(path(QStringLiteral("photos/p1.jpg")), QStringLiteral("photos/p1.jpg")),
                    file(path(QStringLiteral("photos/.hidden")), QStringLiteral("photos/.hidden")),
                    file(path(QStringLiteral("photos/trip/day1/d.jpg")), QStringLiteral("photos/trip/day1/d.jpg")),
                    folder(path(QStringLiteral("photos/empty")), QStringLiteral("photos/empty"))));
    EXPECT_EQ(result.totalBytes, 3 + 5 + 2 + 11);
}

TEST_F(FileCollectorTest, FoldersWithNothingToSendBecomeFolderEntries)
{
    makeFolder(QStringLiteral("new"));
    makeFolder(QStringLiteral("only-link"));
    makeFile(QStringLiteral("target.txt"), 4);
    // The link is not sent, so the folder holding it counts as having nothing to send.
    makeLink(QStringLiteral("target.txt"), QStringLiteral("only-link/l"));
    makeFolder(QStringLiteral("shell/a"));
    makeFolder(QStringLiteral("shell/b/c"));

    const CollectResult result = FileCollector::expandPathsSync(
        {path(QStringLiteral("new")), path(QStringLiteral("only-link")), path(QStringLiteral("shell"))});

    ASSERT_EQ(result.files.size(), 4);
    EXPECT_EQ(result.files[0], folder(path(QStringLiteral("new")), QStringLiteral("new")));
    EXPECT_EQ(result.files[1], folder(path(QStringLiteral("only-link")), QStringLiteral("only-link")));
    // A folder holding only empty folders is represented by them alone.
    EXPECT_THAT(result.files.mid(2),
                UnorderedElementsAre(folder(path(QStringLiteral("shell/a")), QStringLiteral("shell/a")),
                                     folder(path(QStringLiteral("shell/b/c")), QStringLiteral("shell/b/c"))));
    EXPECT_EQ(result.totalBytes, 0);
}

TEST_F(FileCollectorTest, SkipsLinksAndMissingPathsAndKeepsRepeats)
{
    makeFile(QStringLiteral("a.txt"), 6);
    makeFolder(QStringLiteral("dir"));
    makeLink(QStringLiteral("a.txt"), QStringLiteral("file-link"));
    makeLink(QStringLiteral("dir"), QStringLiteral("dir-link"));

    const CollectResult result = FileCollector::expandPathsSync(
        {path(QStringLiteral("file-link")), path(QStringLiteral("dir-link")), path(QStringLiteral("gone")),
         path(QStringLiteral("a.txt")), path(QStringLiteral("a.txt"))});

    const SendFile chosen{path(QStringLiteral("a.txt")), std::nullopt, false};
    // The links and the missing path add nothing and do not stop the walk, while the repeated file
    // is listed and counted twice: 6 + 6 = 12.
    EXPECT_EQ(result.files, (QList<SendFile>{chosen, chosen}));
    EXPECT_EQ(result.totalBytes, 12);
}

TEST_F(FileCollectorTest, TrailingSeparatorKeepsTheFolderName)
{
    makeFile(QStringLiteral("docs/a.txt"), 1);
    makeFolder(QStringLiteral("empty"));
    for (const QString &tail : {QStringLiteral("/"), QStringLiteral("//"), QStringLiteral("/./")}) {
        SCOPED_TRACE(tail.toStdString());
        const CollectResult result =
            FileCollector::expandPathsSync({path(QStringLiteral("docs")) + tail, path(QStringLiteral("empty")) + tail});
        // The entries are what the folders given without the separator give: the sender announces the last
        // segment of each path as its file name, so none may end in "/".
        EXPECT_EQ(result.files, (QList<SendFile>{file(path(QStringLiteral("docs/a.txt")), QStringLiteral("docs/a.txt")),
                                                 folder(path(QStringLiteral("empty")), QStringLiteral("empty"))}));
    }
}

// Permissions do not stop root, so the walk runs in a child that has dropped to an unprivileged user.
TEST_F(FileCollectorTest, UnreadableFolderIsLoggedAndSkipped)
{
    // A temporary folder is open to its owner alone, so the unprivileged child needs these rights
    // for others to get in.
    ASSERT_TRUE(QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther));
    makeFile(QStringLiteral("box/locked/secret.txt"), 8);
    makeFile(QStringLiteral("box/open.txt"), 2);
    makeFolder(QStringLiteral("locked-alone"));
    for (const char *name : {"box", "box/open.txt"})
        QFile::setPermissions(path(QString::fromUtf8(name)), QFile::permissions(path(QString::fromUtf8(name))) |
                                                                 QFileDevice::ReadOther | QFileDevice::ExeOther);
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("box/locked")), QFileDevice::Permissions()));
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("locked-alone")), QFileDevice::Permissions()));

    const ChildRun run = runInChild([this] {
        const passwd *nobody = ::getpwnam("nobody");
        // The group has to change first, because after setuid the process may no longer change it.
        // A child that is not root keeps its user, since a folder without permissions is closed to
        // its owner as well.
        if (::geteuid() == 0 && (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            ::_exit(3);
        const CollectResult result =
            FileCollector::expandPathsSync({path(QStringLiteral("box")), path(QStringLiteral("locked-alone"))});
        std::printf("entries:");
        for (const SendFile &file : result.files)
            std::printf(" %s", file.relativePath.value_or(QString()).toUtf8().constData());
        std::printf("\nbytes: %lld\n", static_cast<long long>(result.totalBytes));
    });
    // Restored before the assertion below, which may leave the test, so that the temporary folder
    // can be removed with its contents.
    QFile::setPermissions(path(QStringLiteral("box/locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path(QStringLiteral("locked-alone")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(run.exitCode, 0) << run.out;

    // The collected text is standard output alone, so the log line has to be written there. The
    // reason after the colon is left open.
    EXPECT_THAT(run.out, ::testing::HasSubstr("[Tembrel/collect] skipping unreadable folder " +
                                              path(QStringLiteral("box/locked")).toStdString() + ": "));
    EXPECT_THAT(run.out, ::testing::HasSubstr("[Tembrel/collect] skipping unreadable folder " +
                                              path(QStringLiteral("locked-alone")).toStdString() + ": "));
    // The 8 bytes of secret.txt are not counted, and neither unreadable folder is passed off as an
    // empty one.
    EXPECT_THAT(run.out, ::testing::HasSubstr("entries: box/open.txt\nbytes: 2\n"));
}

// A file system's root has no name of its own. The walk runs in a child whose root is the test's tree (in a user and
// mount namespace of its own when not root), which has no volume label: the nameless entry's name stands in.
TEST_F(FileCollectorTest, AChosenRootIsAnnouncedUnderAName)
{
    makeFile(QStringLiteral("a.txt"), 4);
    makeFile(QStringLiteral("docs/b.txt"), 2);
    makeFolder(QStringLiteral("empty"));
    const ChildRun run = runInChild([this] {
        // Without root rights, the child gains the right to call chroot from a user namespace of
        // its own. Creating one needs a single-threaded process, which the child is after the
        // fork.
        if (::geteuid() != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(4);
        // chroot leaves the working directory where it was, so chdir has to move it inside the new
        // root.
        if (::chroot(m_root.path().toLocal8Bit().constData()) != 0 || ::chdir("/") != 0)
            ::_exit(4);
        for (const SendFile &file : FileCollector::expandPathsSync({QStringLiteral("/")}).files)
            std::printf("%s %s %s\n", file.isDirectory ? "folder" : "file", file.path.toUtf8().constData(),
                        file.relativePath.value_or(QStringLiteral("none")).toUtf8().constData());
    });
    // Code 4 means that the system refused the namespace or the new root. That says nothing about
    // the collector, so the test is skipped rather than failed.
    if (run.exitCode == 4)
        GTEST_SKIP() << "no root of its own can be given to a child here";
    ASSERT_EQ(run.exitCode, 0) << run.out;
    QStringList lines = QString::fromStdString(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("file /a.txt archivo/a.txt"),
                                  QStringLiteral("file /docs/b.txt archivo/docs/b.txt"),
                                  QStringLiteral("folder /empty archivo/empty")}));
}

} // namespace
} // namespace tembrel
