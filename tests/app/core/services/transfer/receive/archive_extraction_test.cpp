/*
 * Builds real zip files in a temporary receive folder, runs the extraction task on them and
 * compares both its report and what is left on disk. Entries are unpacked to a staging folder and
 * their top-level names are then moved to the destination. The outcomes differ in what remains:
 * success removes the archive, a failure in an open session keeps it, and a cancelled session
 * removes it too. Tests change single fields of the job that the fixture prepares, such as the
 * free space answer or the session check.
 */
#include "core/services/transfer/receive/archive_extraction.h"
#include "tests/app/core/services/transfer/receive/zip_fixture.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using tembrel::ExtractionJob;
using tembrel::ExtractionReport;
using tembrel::kFreeSpaceMargin;
using tembrel::test::fileEntry;
using tembrel::test::folderEntry;
using tembrel::test::runTask;
using tembrel::test::writeZip;
using tembrel::test::ZipEntry;

namespace {

// Each test gets its own temporary root. The receive folder sits one level below it, so that a
// file written outside the receive folder can still be looked for.
class ArchiveExtraction : public ::testing::Test
{
protected:
    QString receiveDir() const { return root.filePath(QStringLiteral("Tembrel recibidos")); }
    QString received(const QString &name) const { return receiveDir() + QLatin1Char('/') + name; }
    QString archive() const { return received(QStringLiteral("Tembrel.zip")); }
    QString staging() const { return tembrel::extractStagingDir(receiveDir(), QStringLiteral("s1")); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(receiveDir())); }

    // The session check captures this and reads sessionOpen at each call, so the job must not
    // outlive the fixture.
    ExtractionJob job()
    {
        ExtractionJob job;
        job.archivePath = archive();
        job.stagingDir = staging();
        job.destinationDir = receiveDir();
        job.reservations = reservations;
        job.isCurrent = [this] { return sessionOpen; };
        return job;
    }

    ExtractionReport extract(ExtractionJob job) { return runTask(tembrel::extractArchive(std::move(job))); }
    ExtractionReport extract() { return extract(job()); }

    // The marker text keeps a file that cannot be opened from passing for an empty one.
    QByteArray contents(const QString &name) const
    {
        QFile file(received(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Hidden and system entries are listed too, so leftovers such as a dot folder or a broken link
    // show up in the comparison. Name order puts upper case first: "Tembrel.zip" comes before
    // "blocker".
    QStringList receivedNames() const
    {
        return QDir(receiveDir())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir root;
    tembrel::NameReservations reservations;
    bool sessionOpen = true;
};

} // namespace

TEST_F(ArchiveExtraction, MovesTopLevelEntriesUnderUniqueNamesAndCleansUp)
{
    // This folder is already there, so the archive's own "Photos" must become "Photos (1)" and not
    // be merged into it.
    ASSERT_TRUE(QDir().mkpath(received(QStringLiteral("Photos"))));
    QFile existing(received(QStringLiteral("Photos/old.jpg")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    writeZip(archive(), {folderEntry(QStringLiteral("Photos/")), fileEntry(QStringLiteral("Photos/a.jpg"), "jpeg"),
                         fileEntry(QStringLiteral("Fotos/año ✓ 日本.txt"), "utf8"),
                         fileEntry(QStringLiteral("notes.txt"), "top")});

    const ExtractionReport report = extract();
    EXPECT_TRUE(report.extracted) << qPrintable(report.failure);
    EXPECT_TRUE(report.failure.isEmpty());
    EXPECT_FALSE(report.archiveKept);
    EXPECT_EQ(report.placed, (QStringList{received(QStringLiteral("Fotos")), received(QStringLiteral("Photos (1)")),
                                          received(QStringLiteral("notes.txt"))}));
    // Counts the unpacked files at any depth and not the folder entry; placed above holds
    // top-level names. Both happen to be three here.
    EXPECT_EQ(report.files.size(), 3);
    EXPECT_EQ(contents(QStringLiteral("Photos (1)/a.jpg")), "jpeg");
    EXPECT_EQ(contents(QStringLiteral("Fotos/año ✓ 日本.txt")), "utf8");
    EXPECT_EQ(contents(QStringLiteral("notes.txt")), "top");
    EXPECT_TRUE(QFileInfo::exists(received(QStringLiteral("Photos/old.jpg"))));
    EXPECT_EQ(receivedNames(), (QStringList{QStringLiteral("Fotos"), QStringLiteral("Photos"),
                                            QStringLiteral("Photos (1)"), QStringLiteral("notes.txt")}));
    EXPECT_FALSE(reservations.isReserved(received(QStringLiteral("notes.txt")))); // released once moved
}

TEST_F(ArchiveExtraction, WritesOnlyPlainFilesAndFoldersInsideTheDestination)
{
    // The entries each try another way out of plain files below the destination: climbing,
    // absolute paths, a repeated name, special mode bits, links, a path leading through a link, a
    // device name, and a name of which nothing remains. None of them fails the extraction as a
    // whole.
    writeZip(archive(),
             {
                 fileEntry(QStringLiteral("../../evil.txt"), "escaped"),
                 fileEntry(QStringLiteral("/abs/root.txt"), "absolute"),
                 fileEntry(QStringLiteral("dup.txt"), "first"),
                 fileEntry(QStringLiteral("dup.txt"), "second"),
                 {QStringLiteral("setuid.sh"), ZipEntry::Kind::File, "#!/bin/sh", 0, {}, 04777},
                 {QStringLiteral("link"), ZipEntry::Kind::Symlink, {}, 0, QStringLiteral("/etc/passwd"), 0777},
                 {QStringLiteral("dir/link"), ZipEntry::Kind::Symlink, {}, 0, QStringLiteral(".."), 0777},
                 fileEntry(QStringLiteral("link/through.txt"), "plain"),
                 fileEntry(QStringLiteral("CON"), "device name"),
                 fileEntry(QStringLiteral("../.."), "nothing left"),
             });

    const ExtractionReport report = extract();
    EXPECT_TRUE(report.extracted) << qPrintable(report.failure);
    EXPECT_EQ(contents(QStringLiteral("evil.txt")), "escaped");
    EXPECT_EQ(contents(QStringLiteral("abs/root.txt")), "absolute");
    // The first of two equal names wins, and the second does not overwrite it.
    EXPECT_EQ(contents(QStringLiteral("dup.txt")), "first");
    EXPECT_EQ(contents(QStringLiteral("link/through.txt")), "plain"); // a folder of ours, never the link
    EXPECT_FALSE(QFileInfo(received(QStringLiteral("link"))).isSymLink());
    // The folder held only a link, and with the link skipped it is not created either.
    EXPECT_FALSE(QFileInfo::exists(received(QStringLiteral("dir"))));
    // Two levels up from a folder directly inside the receive folder would end here.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("evil.txt"))));

    struct stat status
    {
    };
    // lstat does not follow links, so the regular file seen below is the entry itself. The entry
    // asked for mode 04777: the mask 07000 covers setuid, setgid and sticky, and 0111 covers
    // execute for owner, group and others.
    ASSERT_EQ(::lstat(QFile::encodeName(received(QStringLiteral("setuid.sh"))).constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07000, 0u);
    EXPECT_EQ(status.st_mode & 0111, 0u);
    for (const QString &name : receivedNames())
        EXPECT_FALSE(QFileInfo(received(name)).isSymLink()) << qPrintable(name);
    // Asserts only that the bare device name is absent, not which name takes its place.
    EXPECT_FALSE(receivedNames().contains(QStringLiteral("CON")));
}

TEST_F(ArchiveExtraction, UnreadableArchivesFailAndStayWhileTheSessionIsOpen)
{
    enum class Damage { None, NotAZip, FlippedContent };
    // failure holds the start of the message, as more detail may follow it.
    struct Case
    {
        const char *label;
        std::vector<ZipEntry> entries;
        Damage damage;
        QString failure;
    };
    const std::vector<Case> cases = {
        {"zero entries", {}, Damage::None, QStringLiteral("unreadable zip")},
        {"not a zip", {}, Damage::NotAZip, QStringLiteral("unreadable zip")},
        {"damaged content",
         {fileEntry(QStringLiteral("a.txt"), QByteArray(4096, 'a') + QByteArray::number(12345))},
         Damage::FlippedContent,
         QStringLiteral("damaged zip")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        writeZip(archive(), c.entries);
        QFile file(archive());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.damage == Damage::NotAZip) {
            // Emptying the file first leaves just the five bytes "hello", with no zip structure
            // behind them.
            file.resize(0);
            file.write("hello");
        } else if (c.damage == Damage::FlippedContent) {
            // The deflated bytes follow the 30-byte local header, the name and the extra field.
            const QByteArray header = file.read(30);
            // The zip format stores the name length at offset 26 and the extra length at 28, low
            // byte first. The uchar casts keep bytes from 0x80 up from turning negative where char
            // is signed.
            const auto le16 = [&header](int at) { return uchar(header[at]) | uchar(header[at + 1]) << 8; };
            // With the five-byte name "a.txt" and no extra field, content starts at 35 and the
            // changed byte is at 37.
            const qint64 content = 30 + le16(26) + le16(28);
            file.seek(content + 2);
            // peek does not move the position, so the write replaces this same byte. XOR with a
            // nonzero value is sure to change it, while the headers stay intact and the archive
            // can still be opened.
            const char byte = file.peek(1).at(0);
            file.write(QByteArray(1, char(byte ^ 0x5a)));
        }
        file.close();
        const ExtractionReport report = extract();
        EXPECT_FALSE(report.extracted);
        EXPECT_TRUE(report.failure.startsWith(c.failure)) << qPrintable(report.failure);
        EXPECT_TRUE(report.archiveKept);
        // Nothing but the archive may remain, neither staging nor half an entry.
        EXPECT_EQ(receivedNames(), QStringList{QStringLiteral("Tembrel.zip")});
        QFile::remove(archive());
    }
}

TEST_F(ArchiveExtraction, AnArchiveBombStopsAtTheFreeSpaceMargin)
{
    writeZip(archive(), {fileEntry(QStringLiteral("small.txt"), "ok"),
                         {QStringLiteral("bomb.bin"), ZipEntry::Kind::File, {}, 8 * 1024 * 1024, {}, 0644}});
    // Shows that the archive's own size gives no hint: 8 MiB of content packs into less than 1
    // MiB.
    ASSERT_LT(QFileInfo(archive()).size(), 1024 * 1024);
    ExtractionJob bounded = job();
    // The answer stays the same however much is written, so the limit can only take effect if
    // sizes are counted against it. Above the margin there are 4 MiB, too little for the 8 MiB
    // entry.
    bounded.freeSpace = [](const QString &) { return std::optional<qint64>(kFreeSpaceMargin + 4 * 1024 * 1024); };

    const ExtractionReport report = extract(std::move(bounded));
    EXPECT_FALSE(report.extracted);
    EXPECT_TRUE(report.failure.contains(QStringLiteral("free"))) << qPrintable(report.failure);
    EXPECT_TRUE(report.archiveKept);
    EXPECT_EQ(receivedNames(), QStringList{QStringLiteral("Tembrel.zip")}); // no staging folder, nothing moved

    // With the space it needs the same archive unpacks.
    ExtractionJob roomy = job();
    // Nine MiB above the margin cover the 8 MiB entry and the two bytes of small.txt.
    roomy.freeSpace = [](const QString &) { return std::optional<qint64>(kFreeSpaceMargin + 9 * 1024 * 1024); };
    EXPECT_TRUE(extract(std::move(roomy)).extracted);
    EXPECT_EQ(QFileInfo(received(QStringLiteral("bomb.bin"))).size(), 8 * 1024 * 1024);
}

TEST_F(ArchiveExtraction, ACancelledSessionTakesStagingAndArchiveAlong)
{
    std::vector<ZipEntry> many;
    // Many small files give the extraction enough work for the 1 ms check to come round while it
    // is still running.
    for (int i = 0; i < 500; ++i)
        many.push_back(fileEntry(QStringLiteral("many/%1.txt").arg(i), QByteArray(512, 'a')));
    writeZip(archive(), many);
    ExtractionJob cancelled = job();
    cancelled.cancelCheckInterval = 1ms;
    int asked = 0;
    // True on the first call and false from the second on, so the session ends after the work was
    // allowed to start. The counter is captured by reference and stays alive because extract waits
    // for the task.
    cancelled.isCurrent = [&asked] { return ++asked < 2; };

    const ExtractionReport report = extract(std::move(cancelled));
    EXPECT_FALSE(report.extracted);
    EXPECT_EQ(report.failure, QStringLiteral("Bad state: cancelled"));
    // Unlike the other failures, cancelling also removes the archive, since its session no longer
    // exists.
    EXPECT_FALSE(report.archiveKept);
    EXPECT_TRUE(receivedNames().isEmpty());
}

TEST_F(ArchiveExtraction, AStagingFolderAlreadyThereIsLeftAlone)
{
    writeZip(archive(), {fileEntry(QStringLiteral("a.txt"), "a")});
    // The subfolder shows whether cleaning up after the failure would delete a staging folder that
    // this job did not create.
    ASSERT_TRUE(QDir().mkpath(staging() + QStringLiteral("/foreign")));

    const ExtractionReport report = extract();
    EXPECT_FALSE(report.extracted);
    EXPECT_TRUE(report.archiveKept);
    EXPECT_TRUE(QFileInfo::exists(staging() + QStringLiteral("/foreign")));
}

TEST_F(ArchiveExtraction, AFailedMoveKeepsTheArchive)
{
    writeZip(archive(), {fileEntry(QStringLiteral("a.txt"), "a")});
    QFile blocker(received(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ExtractionJob blocked = job();
    blocked.destinationDir = received(QStringLiteral("blocker/inside")); // a file stands where a folder should

    const ExtractionReport report = extract(std::move(blocked));
    EXPECT_FALSE(report.extracted);
    EXPECT_FALSE(report.failure.isEmpty());
    EXPECT_TRUE(report.archiveKept);
    // The archive is still there to try again, and the blocking file is untouched. No staging
    // folder is left.
    EXPECT_EQ(receivedNames(), (QStringList{QStringLiteral("Tembrel.zip"), QStringLiteral("blocker")}));
}
