/*
 * Checks the list of things chosen for a send, and the files written for typed or pasted text. The
 * selection tests feed hand-built classify results through entriesFor, which makes the entries,
 * and then append, which stores them; the summary, the rows and flatten all work from those stored
 * entries. The text tests write into temporary directories with a fixed clock, so that two files
 * want the same name.
 */
#include "core/i18n/locale_settings.h"
#include "features/send/send_selection.h"
#include "features/send/send_text_file.h"
#include "platform/errors/state_error.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tembrel;
using tembrel::test::runTask;

namespace {

// The byte total is whatever the caller states, since none of these files exist on disk.
ClassifyResult folderResult(const QString &path, QList<SendFile> files, qint64 bytes)
{
    return ClassifyResult{{DroppedFolder{path, CollectResult{std::move(files), bytes}}}};
}

ClassifyResult fileResult(const QString &path, const QString &name, qint64 size)
{
    return ClassifyResult{{DroppedFile{PickedFile{path, name, size}}}};
}

// A marker stands for an empty directory. For "album/empty" the path is "/d/album/empty", the
// relative path is "album/empty" and the directory flag is true.
SendFile marker(const QString &relative)
{
    return SendFile{QStringLiteral("/d/") + relative, relative, true};
}

SendFile inside(const QString &relative)
{
    return SendFile{QStringLiteral("/d/") + relative, relative, false};
}

} // namespace

TEST(SendSelection, SummaryAndRowsFollowTheEntries)
{
    SendSelection selection;
    EXPECT_EQ(selection.summary(), t().send.zero_items);

    // entriesFor adds to this counter rather than setting it, so it goes back to 0 before each
    // group that is counted alone.
    int added = 0;
    // An empty folder alone: its row and the pill read "empty folder"; adding it counts its marker.
    selection.append(
        selection.entriesFor(folderResult(QStringLiteral("/d/new/"), {marker(QStringLiteral("new"))}, 0), added));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(selection.summary(), t().send.empty_folder);
    const SelectionRow emptyRow = selectionRowOf(selection.entries()[0]);
    // The dropped path was "/d/new/", and the trailing slash doesn't leave the name empty.
    EXPECT_EQ(emptyRow.name, QStringLiteral("new"));
    EXPECT_EQ(emptyRow.subtitle, t().send.empty_folder);

    // Three files and an empty subfolder: the row counts 4, the pill 3.
    added = 0;
    selection.append(selection.entriesFor(
        folderResult(QStringLiteral("/d/album"),
                     {inside(QStringLiteral("album/a.jpg")), inside(QStringLiteral("album/b.jpg")),
                      marker(QStringLiteral("album/empty")), inside(QStringLiteral("album/c.jpg"))},
                     3072),
        added));
    EXPECT_EQ(added, 4);
    const SelectionRow album = selectionRowOf(selection.entries()[1]);
    // 3072 bytes / 1024 = 3.0 KB.
    EXPECT_EQ(album.subtitle, t().send.folder_summary(4, QStringLiteral("3.0 KB")));
    EXPECT_EQ(album.kind, FileItemKind::File);
    // The markers of both "new" and "album/empty" are left out here, although each counted when it
    // was added.
    EXPECT_EQ(selection.totalFileCount(), 3);

    // A picked file of size 0 shows a dash and counts as one; the same file twice is listed twice.
    added = 0;
    selection.append(
        selection.entriesFor(fileResult(QStringLiteral("/p/zero.MP3"), QStringLiteral("zero.MP3"), 0), added));
    selection.append(
        selection.entriesFor(fileResult(QStringLiteral("/p/zero.MP3"), QStringLiteral("zero.MP3"), 0), added));
    EXPECT_EQ(added, 2);
    const SelectionRow zero = selectionRowOf(selection.entries()[2]);
    EXPECT_EQ(zero.subtitle, QStringLiteral("—"));
    EXPECT_EQ(zero.kind, FileItemKind::Audio);
    EXPECT_EQ(selection.entries().size(), 4);
    // Path, name and size are equal, so only the id tells the two rows apart, and removal goes by
    // id.
    EXPECT_NE(selection.entries()[2].id, selection.entries()[3].id);
    // Three files in the album plus the same file twice make 5. The size stays at 3.0 KB because
    // those two have 0 bytes.
    EXPECT_EQ(selection.summary(), t().send.items_count(5, QStringLiteral("3.0 KB")));
}

TEST(SendSelection, TheSendListsOwnKindTable)
{
    // The extension is matched without case, as "a.PDF" shows. A bare "png" has no dot, so it is a
    // name and not an extension, and extensions outside the table, such as m4a here, fall back to
    // File.
    const QList<std::pair<QString, FileItemKind::Kind>> cases = {
        {QStringLiteral("a.PDF"), FileItemKind::Doc},   {QStringLiteral("b.webp"), FileItemKind::Image},
        {QStringLiteral("c.mkv"), FileItemKind::Video}, {QStringLiteral("d.flac"), FileItemKind::Audio},
        {QStringLiteral("e.txt"), FileItemKind::File},  {QStringLiteral("f.m4a"), FileItemKind::File},
        {QStringLiteral("png"), FileItemKind::File},
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(sendKindFromName(name), kind) << qPrintable(name);
}

TEST(SendSelection, RemovalByIdAndFlattening)
{
    SendSelection selection;
    int added = 0;
    selection.append(selection.entriesFor(fileResult(QStringLiteral("/p/a"), QStringLiteral("a"), 1), added));
    selection.append(selection.entriesFor(
        folderResult(QStringLiteral("/d/f"), {inside(QStringLiteral("f/x")), marker(QStringLiteral("f/e"))}, 1),
        added));
    selection.append(selection.entriesFor(fileResult(QStringLiteral("/p/b"), QStringLiteral("b"), 1), added));
    // Kept before the removal, because the folder then moves from index 1 to index 0.
    const QString middle = selection.entries()[1].id;
    // Flattening keeps the order of the entries and expands a folder in place, marker included.
    // Files picked singly have no relative path, while those from a folder keep theirs.
    EXPECT_EQ(selection.flatten(), (QList<SendFile>{{QStringLiteral("/p/a"), std::nullopt, false},
                                                    inside(QStringLiteral("f/x")),
                                                    marker(QStringLiteral("f/e")),
                                                    {QStringLiteral("/p/b"), std::nullopt, false}}));
    ASSERT_TRUE(selection.remove(selection.entries()[0].id));
    EXPECT_FALSE(selection.remove(QStringLiteral("entry-999")));
    EXPECT_EQ(selection.entries()[0].id, middle);

    // A picked file without a path stops the send with the fixed message naming it.
    selection.append(selection.entriesFor(fileResult(QString(), QStringLiteral("remote.doc"), 3), added));
    try {
        selection.flatten();
        // Reached only if flatten returns normally, which would mean the entry without a path went
        // unnoticed.
        FAIL() << "no error";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("El archivo \"remote.doc\" no tiene ruta legible.")));
    }
}

TEST(SendSelection, FolderNamesAreTheLastComponent)
{
    EXPECT_EQ(folderNameOf(QStringLiteral("/home/u/Fotos")), QStringLiteral("Fotos"));
    EXPECT_EQ(folderNameOf(QStringLiteral("/home/u/Fotos/")), QStringLiteral("Fotos"));
    // The root has no last component, so its name is empty.
    EXPECT_EQ(folderNameOf(QStringLiteral("/")), QStringLiteral(""));
}

TEST(SendTextFile, TwoTextsInOneMillisecondGiveTwoFiles)
{
    QTemporaryDir temp;
    // The clock never moves, so the second file finds its name taken and has to use the next
    // number, 124 instead of 123 at the end.
    const auto sameMoment = [] { return qint64(1700000000123); };
    const PickedFile first =
        runTask(writeSendTextFile(QStringLiteral("  hola  "), SendTextKind::text, temp.path(), sameMoment)).file;
    const PickedFile second =
        runTask(writeSendTextFile(QStringLiteral("¿qué?"), SendTextKind::text, temp.path(), sameMoment)).file;
    EXPECT_EQ(first.name, QStringLiteral("tembrel-text-1700000000123.txt"));
    EXPECT_EQ(second.name, QStringLiteral("tembrel-text-1700000000124.txt"));
    // Two spaces, four letters and two spaces make 8 bytes: the text is written untrimmed.
    EXPECT_EQ(first.size, 8);
    // Sizes are UTF-8 bytes, not characters: "¿qué?" has 5 characters but 7 bytes, as ¿ and é take
    // two each.
    EXPECT_EQ(second.size, QStringLiteral("¿qué?").toUtf8().size());
    QFile in(first.path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "  hola  ");
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(second.path).constData(), &status), 0);
    // The mask keeps only the permission bits; 0600 lets the owner alone read and write the file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const PickedFile pasted =
        runTask(writeSendTextFile(QStringLiteral("p"), SendTextKind::paste, temp.path(), sameMoment)).file;
    // The prefix differs by kind, so the pasted text can use 123 although a typed text already has
    // that number.
    EXPECT_EQ(pasted.name, QStringLiteral("tembrel-paste-1700000000123.txt"));
}

TEST(SendTextFile, AUsersLinkInTheWayIsNeverWrittenThrough)
{
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement, which leaves it empty.
    QFile(victim).open(QIODevice::WriteOnly);
    // The link sits on the first name that a clock reading of 5 gives.
    QFile::link(victim, QDir(temp.path()).filePath(QStringLiteral("tembrel-text-5.txt")));
    const PickedFile file = runTask(writeSendTextFile(QStringLiteral("secret"), SendTextKind::text, temp.path(), [] {
                                return qint64(5);
                            })).file;
    EXPECT_EQ(file.name, QStringLiteral("tembrel-text-6.txt"));
    // Written through the link, "secret" would have made this 6 bytes long.
    EXPECT_EQ(QFileInfo(victim).size(), 0);
}
