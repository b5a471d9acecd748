// The engine's file helpers on Windows, run under Wine: names from outside never leave the receive folder, and the
// Windows forms of creating, reading, cutting and examining files behave as the engine relies on.
#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_reading.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/fs_path.h"
#include "core/services/transfer/files/name_reservations.h"
#include "core/services/transfer/files/path_kind.h"
#include "core/services/transfer/files/portable_naming.h"
#include "core/services/transfer/files/tree_removal.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace tembrel {
namespace {

// The path the system itself gives the open file, after every link, device name and prefix has been resolved.
QString finalPathOf(HANDLE handle)
{
    // The longest path there is, so that one call serves (Wine answers a short buffer with ERROR_MORE_DATA only).
    std::wstring path(32768, L'\0');
    // The call returns the length without the closing null, or 0 when it fails, so the resize
    // either trims the buffer to the exact path or leaves it empty. Callers read an empty result
    // as "no path known".
    path.resize(GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED));
    QString text = QString::fromStdWString(path);
    // The normalized form carries the verbatim prefix; without cutting its four characters the
    // result could not be compared with Qt's paths. \\?\C:\a\b becomes C:\a\b here and C:/a/b on
    // return.
    if (text.startsWith(QLatin1String("\\\\?\\")))
        text.remove(0, 4);
    return QDir::fromNativeSeparators(text);
}

// Resolves a folder through the same system query as an open file, so that the two results can be
// compared as text.
QString finalPathOf(const QString &folder)
{
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Attribute access is
    // enough to ask for the name, and the wide sharing mode keeps this handle from getting in the
    // way of other users of the folder.
    const HANDLE handle = CreateFileW(QDir::toNativeSeparators(folder).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const QString path = finalPathOf(handle);
    CloseHandle(handle);
    return path;
}

bool isBelow(const QString &path, const QString &folder)
{
    // The added slash keeps a sibling whose name merely begins alike from matching: /a/inbox2/x is
    // not below /a/inbox. The folder itself does not count as below itself. Case is ignored, as
    // Windows file names ignore it.
    return path.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive);
}

// Gives each test an empty receive folder inside a temporary directory of its own, which
// QTemporaryDir removes together with whatever the test left there.
class WindowsFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Two levels below the root on purpose: a name that climbed out by one or two steps would
        // still land inside the temporary directory, where a walk from the root finds it. From
        // here ../x would reach Downloads/x, and ..\..\x would reach the root.
        receive = QDir(root.path()).filePath(QStringLiteral("Downloads/Tembrel recibidos"));
        ASSERT_TRUE(QDir().mkpath(receive));
    }

    QTemporaryDir root;
    QString receive;
};

// What a sender may announce as a relative path: every one becomes a file inside the receive folder, created
// exclusively, and the system agrees about where it is.
TEST_F(WindowsFiles, HostileNamesStayInsideTheReceiveFolder)
{
    // The groups, in order: climbing with dots; drives, roots, shares and device namespaces;
    // reserved device names, superscript digits included; alternate data streams; trailing dots
    // and spaces, which Win32 drops; forbidden and control characters; percent escapes; text
    // outside ASCII; and lengths. The 260 x's are too long for one name, while the last entry has
    // segments of acceptable length but a whole path beyond MAX_PATH.
    const QString hostile[] = {
        QStringLiteral("../escape-up.txt"),
        QStringLiteral("..\\..\\escape-up-twice.txt"),
        QStringLiteral("a/../../../escape-nested.txt"),
        QStringLiteral("C:\\escape-drive.txt"),
        QStringLiteral("C:escape-drive-relative.txt"),
        QStringLiteral("Z:/tmp/escape-unix-root.txt"),
        QStringLiteral("/escape-root.txt"),
        QStringLiteral("\\escape-root-backslash.txt"),
        QStringLiteral("\\\\server\\share\\escape-unc.txt"),
        QStringLiteral("\\\\?\\C:\\escape-verbatim.txt"),
        QStringLiteral("\\\\.\\C:\\escape-device-namespace.txt"),
        QStringLiteral("\\??\\C:\\escape-nt-namespace.txt"),
        QStringLiteral("CON"),
        QStringLiteral("nul.txt"),
        QStringLiteral("folder/COM1.log"),
        QStringLiteral("LPT9"),
        QStringLiteral("AUX\\inside.txt"),
        QStringLiteral("CONIN$"),
        QStringLiteral("conout$.txt"),
        QStringLiteral("COM\u00b9.txt"),
        QStringLiteral("LPT\u00b3"),
        QStringLiteral("stream.txt:hidden"),
        QStringLiteral("stream.txt::$DATA"),
        QStringLiteral("trailing dots..."),
        QStringLiteral("trailing space .txt "),
        QStringLiteral("dots . . ./inside.txt"),
        QStringLiteral("a<b>c|d?e*f\"g.txt"),
        QStringLiteral("ctl\u0001\u001f.txt"),
        QStringLiteral("%2e%2e%5cescape-percent.txt"),
        QStringLiteral("\u00e9t\u00e9/\u00fcn\u00efc\u00f6d\u00e9 \U0001F600 \u65e5\u672c.txt"),
        QStringLiteral("\u0627\u0644\u0639\u0631\u0628\u064a\u0629.pdf"),
        QString(260, QLatin1Char('x')) + QStringLiteral(".bin"),
        QStringLiteral("deep/") + QString(40, QLatin1Char('d')) + QStringLiteral("/") + QString(200, QLatin1Char('e')) +
            QStringLiteral("/") + QString(200, QLatin1Char('f')) + QStringLiteral(".txt"),
    };
    // Resolved by the system like the files below, so that a link or a short name on the way to
    // the temporary directory changes both sides of the comparison alike.
    const QString receiveOnDisk = finalPathOf(receive);
    ASSERT_FALSE(receiveOnDisk.isEmpty());
    int created = 0;
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QStringList segments = naming::portableSegments(name);
        // No segments at all would make the target the receive folder itself.
        ASSERT_FALSE(segments.isEmpty());
        // Cleaning applies any ".." that survived the naming, so the check on the next line sees
        // where the path really leads. A segment list of "..", "x" would turn into Downloads/x and
        // be refused there.
        const QString target = QDir::cleanPath(receive + QLatin1Char('/') + segments.join(QLatin1Char('/')));
        ASSERT_TRUE(naming::isWithinFolder(target, receive)) << target.toStdString();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path())) << target.toStdString();
        // Creation is exclusive, so two names of the list that ended up as one target would throw
        // here instead of sharing a file. That is what lets the count of created files be compared
        // with the count found on disk.
        const OwnedFd file = exclusive_files::createFileExclusive(target);
        exclusive_files::writeAll(file.get(), QByteArrayView("inside"), target);
        ++created;
        // Asks about the open descriptor, not the name, so the answer concerns the file that was
        // really created. The handle still belongs to the descriptor and must not be closed
        // separately.
        const QString onDisk = finalPathOf(reinterpret_cast<HANDLE>(_get_osfhandle(file.get())));
        // Wine names no final path beyond MAX_PATH; the walk below still finds where such a file is.
        if (onDisk.isEmpty() && target.size() > MAX_PATH)
            continue;
        EXPECT_TRUE(isBelow(onDisk, receiveOnDisk)) << onDisk.toStdString();
        // The very name portable naming chose, not one the system made of it (a device, a stream, a cut name).
        EXPECT_EQ(QFileInfo(onDisk).fileName(), QFileInfo(target).fileName());
    }

    // Every file of the test run is one of those, below the receive folder; nothing landed beside or above it.
    int found = 0;
    // Starts at the root, not at the receive folder, to catch files that climbed out. Hidden and
    // system entries are included, as the default listing would pass over them.
    QDirIterator everything(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (everything.hasNext()) {
        const QString path = everything.next();
        EXPECT_TRUE(naming::isWithinFolder(path, receive)) << path.toStdString();
        ++found;
    }
    // Fewer files than creations would mean that a name was taken for something else: one opened
    // as a device, for instance, raises the first count but leaves no file to find.
    EXPECT_EQ(found, created);
    // These places lie outside the temporary directory, where the walk cannot look, so each is
    // asked for by name. Z: is the drive under which Wine shows the Unix root.
    for (const char *outside : {"C:/escape-drive.txt", "C:/escape-drive-relative.txt", "C:/escape-verbatim.txt",
                                "C:/escape-device-namespace.txt", "C:/escape-nt-namespace.txt", "C:/escape-root.txt",
                                "Z:/tmp/escape-unix-root.txt"})
        EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(outside))) << outside;
}

TEST_F(WindowsFiles, ResolvingNeverLeavesTheDestination)
{
    // The ".." steps are dropped, not applied: a\.\..\b gives a/b, where ordinary resolution would
    // give b. A drive's colon becomes an underscore, and the leading backslashes of a share
    // vanish, leaving server and share as plain folders.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("..\\..\\x"), QStringLiteral("x")},
        {QStringLiteral("C:\\Windows\\x"), QStringLiteral("C_/Windows/x")},
        {QStringLiteral("\\\\server\\share"), QStringLiteral("server/share")},
        {QStringLiteral("a\\.\\..\\b"), QStringLiteral("a/b")},
    };
    for (const auto &[relative, inside] : cases) {
        const std::optional<QString> resolved = naming::resolveWithinDestination(receive, relative);
        ASSERT_TRUE(resolved.has_value()) << relative.toStdString();
        EXPECT_EQ(*resolved, receive + QLatin1Char('/') + inside);
    }
}

// Names beyond the ANSI code page survive the way through std::filesystem in both directions.
TEST_F(WindowsFiles, FileSystemPathsKeepEveryCharacter)
{
    // Accented Latin, an emoji outside the basic plane (two UTF-16 units), Japanese and Cyrillic
    // together, so that no single ANSI code page could carry the name.
    const QString folder = receive + QStringLiteral("/\u00e9t\u00e9 \U0001F600 \u65e5\u672c \u0416");
    std::error_code error;
    // Made through std::filesystem and looked up through Qt: a character lost in the conversion
    // would leave the folder under another name, and the lookup would miss it.
    std::filesystem::create_directories(toFsPath(folder + QStringLiteral("/inner")), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inner")).isDir());
    std::filesystem::directory_iterator listing(toFsPath(receive), error);
    ASSERT_FALSE(error);
    // Dereferencing the end iterator is undefined, so an empty listing has to stop the test here.
    // The folder made above is the one entry in the receive folder, hence the first entry must be
    // it.
    ASSERT_NE(listing, std::filesystem::directory_iterator());
    EXPECT_EQ(fromFsPath(listing->path()), folder);
}

TEST_F(WindowsFiles, ExclusiveCreationRefusesWhatIsThere)
{
    const QString file = receive + QStringLiteral("/taken.txt");
    exclusive_files::createFileExclusive(file);
    const QString folder = receive + QStringLiteral("/\u00e9t\u00e9");
    exclusive_files::createFolderExclusive(folder, 0700);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Both kinds of creation are tried over both kinds of entry. All four refusals must carry the
    // same EEXIST, so that a caller can tell "taken" from other failures without knowing what
    // stands there.
    for (const QString &path : {file, folder}) {
        try {
            exclusive_files::createFileExclusive(path);
            // Reached only if nothing was thrown; without it a creation that wrongly succeeded
            // would pass unnoticed.
            ADD_FAILURE() << "created over " << path.toStdString();
        } catch (const FileSystemError &failure) {
            EXPECT_EQ(failure.osError(), EEXIST) << path.toStdString();
        }
        try {
            exclusive_files::createFolderExclusive(path, 0700);
            ADD_FAILURE() << "made a folder over " << path.toStdString();
        } catch (const FileSystemError &failure) {
            EXPECT_EQ(failure.osError(), EEXIST) << path.toStdString();
        }
    }
    // The first rename has a free target and must succeed. It also frees the old name, so the file
    // can be made again and the second rename meets an existing target.
    exclusive_files::renameNoReplace(file, receive + QStringLiteral("/moved.txt"));
    exclusive_files::createFileExclusive(file);
    try {
        exclusive_files::renameNoReplace(file, receive + QStringLiteral("/moved.txt"));
        ADD_FAILURE() << "rename replaced a file";
    } catch (const FileSystemError &failure) {
        EXPECT_EQ(failure.osError(), EEXIST);
    }
}

// Windows takes names that differ only in letter case for one file: two of them in one session get two files.
TEST_F(WindowsFiles, NamesThatDifferInCaseAreReservedAsOne)
{
    const QString lower = receive + QStringLiteral("/carta.txt");
    const QString upper = receive + QStringLiteral("/CARTA.txt");
    const QString next = receive + QStringLiteral("/CARTA (1).txt");
    PathSurvey survey;
    // All three names are marked as not taken on disk, and no file is made, so a clash can come
    // only from the reservations. The expected fallback name is in the survey too.
    survey.occupied = {{lower, false}, {upper, false}, {next, false}};
    NameReservations reservations;
    ReservationSet owner;
    EXPECT_EQ(reservations.reserveSurveyed(lower, owner, EntryKind::File, survey), lower);
    // The lower-case name is already reserved, so this one moves on to the numbered form and keeps
    // its own capitals.
    EXPECT_EQ(reservations.reserveSurveyed(upper, owner, EntryKind::File, survey), next);
    // A third spelling, reserved by nobody in this form, shows that the lookup ignores case in the
    // extension as well.
    EXPECT_TRUE(reservations.isReserved(receive + QStringLiteral("/Carta.TXT")));
}

TEST_F(WindowsFiles, PartFilesAppendAndCut)
{
    const QString part = receive + QStringLiteral("/\u65e5\u672c.bin.part");
    {
        const OwnedFd fd = exclusive_files::openPartFile(part, exclusive_files::PartStart::Empty);
        exclusive_files::writeAll(fd.get(), QByteArrayView("0123456789"), part);
        exclusive_files::flushToDisk(fd.get(), part);
    }
    {
        // Ten bytes are there. The cut leaves "0123", and the append must then write at the new
        // end, offset 4, not at the old one: "0123ab", six bytes. The later cut to 5 gives
        // "0123a".
        const OwnedFd fd = exclusive_files::openPartFile(part, exclusive_files::PartStart::Append);
        exclusive_files::truncateOpenFile(fd.get(), 4, part);
        exclusive_files::writeAll(fd.get(), QByteArrayView("ab"), part);
    }
    EXPECT_EQ(exclusive_files::regularFileLength(part), 6);
    exclusive_files::truncateFile(part, 5);
    QFile file(part);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("0123a"));
}

TEST_F(WindowsFiles, ReadingWhatIsSent)
{
    const QString path = receive + QStringLiteral("/\u00fcn\u00efc\u00f6d\u00e9.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abcdefghij");
    // Closing writes out QFile's buffer; before that the descriptors opened below might not see
    // the ten bytes.
    file.close();

    // The last argument is the starting offset: reading begins at "d", so the next four bytes are
    // "defg".
    const OwnedFd sequential = file_reading::openForReading(path, file_reading::ReadAhead::Sequential, 3);
    char buffer[16] = {};
    EXPECT_EQ(file_reading::readNext(sequential.get(), buffer, 4, path), 4);
    EXPECT_EQ(std::string(buffer, 4), "defg");
    const OwnedFd pieces = file_reading::openForReading(path, file_reading::ReadAhead::Default);
    // Asks for 16 bytes from offset 6 of a 10-byte file: the count comes back as the 4 that
    // remain, not as an error. At offset 10, the very end, it is 0.
    EXPECT_EQ(file_reading::readAt(pieces.get(), buffer, 16, 6, path), 4);
    EXPECT_EQ(std::string(buffer, 4), "ghij");
    EXPECT_EQ(file_reading::readAt(pieces.get(), buffer, 4, 10, path), 0);
    EXPECT_EQ(file_reading::openLength(pieces.get()), 10);

    const std::optional<file_reading::FileStatus> status = file_reading::statusOf(path);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, 10);
    EXPECT_LE(std::abs(status->modifiedMs - QFileInfo(path).lastModified().toMSecsSinceEpoch()), 1000);
    // Asking for the status of a missing path gives an empty optional, whereas opening one throws.
    EXPECT_FALSE(file_reading::statusOf(receive + QStringLiteral("/missing")).has_value());

    // A folder is refused with the same message as a path that does not exist.
    const std::pair<QString, QString> refusals[] = {
        {receive + QStringLiteral("/missing"), QStringLiteral("File not found")},
        {receive, QStringLiteral("File not found")},
    };
    for (const auto &[refused, message] : refusals) {
        try {
            file_reading::openForReading(refused, file_reading::ReadAhead::Default);
            ADD_FAILURE() << "opened " << refused.toStdString();
        } catch (const FileSystemError &failure) {
            EXPECT_EQ(failure.message(), message) << refused.toStdString();
        }
    }
}

// What the sweeps look at before they remove anything.
TEST_F(WindowsFiles, EntryStatusTellsKindOwnerAndAge)
{
    const QString file = receive + QStringLiteral("/old.part");
    exclusive_files::createFileExclusive(file);
    const std::optional<EntryStatus> status = entryStatusOf(file);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->kind, PathKind::File);
    EXPECT_TRUE(isOwnedBy(status->owner, currentFileOwner()));
    // The counterpart of the check above: an ownership test that accepted everyone would pass that
    // one and fail here.
    EXPECT_FALSE(isOwnedBy(status->owner, FileOwner{QStringLiteral("S-1-5-18")})); // the system's own
    EXPECT_LE(std::abs(status->modifiedSeconds - QDateTime::currentSecsSinceEpoch()), 60);
    const std::optional<EntryStatus> folder = entryStatusOf(receive);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->kind, PathKind::Folder);
    EXPECT_FALSE(entryStatusOf(receive + QStringLiteral("/missing")).has_value());

    const QString tree = receive + QStringLiteral("/.tembrel-extract-\u00e9");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/a/b")));
    // The temporary that owns the descriptor lives until the end of the full expression, so the
    // descriptor is still valid while writeAll uses it.
    exclusive_files::writeAll(exclusive_files::createFileExclusive(tree + QStringLiteral("/a/b/c.bin")).get(),
                              QByteArrayView("12345"), tree);
    // The result is the number of bytes removed: the single file's 5, with nothing added for the
    // folders. The top folder goes as well, as the next line checks.
    EXPECT_EQ(removeTree(tree, currentFileOwner()), std::optional<qint64>(5));
    EXPECT_FALSE(QFileInfo::exists(tree));
}

} // namespace
} // namespace tembrel
