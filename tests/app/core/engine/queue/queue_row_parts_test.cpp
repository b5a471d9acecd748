/*
 * Checks the functions that turn file records into what a transfer queue shows: labels, a folder
 * tree, remaining times and row order. All of them are called directly on small values, with no
 * engine, network or event loop. Most tests walk a table of inputs and expected results. The tree
 * tests build nodes from records and read back the sums that a folder takes from its files.
 */
#include "core/engine/queue/queue_row_parts.h"
#include "core/engine/queue/transfer_row.h"
#include "core/utils/formatters.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tembrel;
using namespace std::chrono_literals;

namespace {

// The two tables go to the same sessionLabel() parameter: Translations gives the Spanish texts and
// TranslationsEn the English ones.
const Translations spanish;
const TranslationsEn english;

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out.append(QString::fromUtf8(name));
    return out;
}

// A record with `done` equal to `size` stands for a finished file. The defaults give one that is
// 10 bytes long, not begun and without a measured speed.
FileRec rec(const char *path, qint64 size = 10, qint64 done = 0, std::optional<double> speed = std::nullopt)
{
    return FileRec{QString::fromUtf8(path), size, done, speed};
}

} // namespace

TEST(QueueRowParts, AliasFallsBackToTheFingerprint)
{
    EXPECT_EQ(aliasFor(QStringLiteral("Sala"), QStringLiteral("0123456789abcdef")), QStringLiteral("Sala"));
    // The fingerprint is cut to its first 12 characters: 0123456789abcdef has 16, so cdef is
    // dropped. A shorter one stays whole, and when both texts are empty twelve zeros take their
    // place.
    EXPECT_EQ(aliasFor({}, QStringLiteral("0123456789abcdef")), QStringLiteral("0123456789ab"));
    EXPECT_EQ(aliasFor({}, QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(aliasFor({}, {}), QStringLiteral("000000000000"));
}

TEST(QueueRowParts, SessionLabels)
{
    // The label names the single top-level entry, or counts them when there are several. Files
    // below one folder count once, so a/1, b/2 and a/3 make 2. A backslash separates like a slash,
    // and a path with a leading slash has no folder name, so /x/y.txt is a loose file called
    // y.txt.
    const struct
    {
        QStringList names;
        const char *spanish;
        const char *english;
    } cases[] = {
        {names({"photos/a.jpg", "photos/b.jpg"}), "photos", "photos"},
        {names({"x.txt"}), "x.txt", "x.txt"},
        {names({"a\\b.txt"}), "a", "a"},
        {names({"/x/y.txt"}), "y.txt", "y.txt"},
        {names({"a/1", "b.txt"}), "2 elementos", "2 items"},
        {names({"a/1", "b/2", "a/3"}), "2 elementos", "2 items"},
        {names({"a/1", "a\\2"}), "a", "a"},
        {names({"x.txt", "x.txt"}), "2 elementos", "2 items"}, // loose files count each time
        {{}, "0 elementos", "0 items"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sessionLabel(c.names, spanish), QString::fromUtf8(c.spanish)) << c.names.join(u',').toStdString();
        EXPECT_EQ(sessionLabel(c.names, english), QString::fromUtf8(c.english)) << c.names.join(u',').toStdString();
    }
}

TEST(QueueRowParts, ListedPathFallsBackToTheFileNameWhenBlank)
{
    EXPECT_EQ(listedPath(QStringLiteral("dir/a.txt"), QStringLiteral("a.txt")), QStringLiteral("dir/a.txt"));
    EXPECT_EQ(listedPath(std::nullopt, QStringLiteral("a.txt")), QStringLiteral("a.txt"));
    EXPECT_EQ(listedPath(QString(), QStringLiteral("a.txt")), QStringLiteral("a.txt"));
    // Spaces alone count as blank, just like an absent or an empty path.
    EXPECT_EQ(listedPath(QStringLiteral("  "), QStringLiteral("a.txt")), QStringLiteral("a.txt"));
}

TEST(QueueRowParts, TreeHasSortedFoldersThenLooseFilesInOrder)
{
    // The records are out of order on purpose: folder z comes before a, and loose file c.txt
    // before b.txt. Folders come out sorted by name, while loose files keep the order of the
    // input.
    const QList<TransferNode> nodes = buildNodes({rec("z/1", 5, 5), rec("a/2", 10, 4, 100.0), rec("c.txt", 3),
                                                  rec("a\\sub/3", 20, 0, 50.0), rec("b.txt", 1, 1)});
    ASSERT_EQ(nodes.size(), 4);

    const TransferNode &a = nodes[0];
    EXPECT_EQ(a.name, QStringLiteral("a"));
    EXPECT_TRUE(a.isFolder);
    ASSERT_EQ(a.children.size(), 2);
    EXPECT_EQ(a.children[0].name, QStringLiteral("2"));
    // Only the first separator splits a path, so the tree is one level deep and the rest, sub/3,
    // stays in the child's name.
    EXPECT_EQ(a.children[1].name, QStringLiteral("sub/3"));
    EXPECT_EQ(a.children[1].bytesPerSecond, 50.0);
    // Folder a sums its two files: 10 + 20 bytes in total, 4 + 0 done, and 100 + 50 bytes per
    // second.
    EXPECT_EQ(a.totalBytes, 30);
    EXPECT_EQ(a.doneBytes, 4);
    EXPECT_EQ(a.bytesPerSecond, 150.0);

    EXPECT_EQ(nodes[1].name, QStringLiteral("z"));
    EXPECT_TRUE(nodes[1].isFolder);
    ASSERT_EQ(nodes[1].children.size(), 1);
    EXPECT_EQ(nodes[1].children[0].name, QStringLiteral("1"));
    EXPECT_EQ(nodes[1].bytesPerSecond, std::nullopt);

    EXPECT_EQ(nodes[2].name, QStringLiteral("c.txt"));
    EXPECT_FALSE(nodes[2].isFolder);
    EXPECT_TRUE(nodes[2].children.isEmpty());
    EXPECT_EQ(nodes[3].name, QStringLiteral("b.txt"));
}

TEST(QueueRowParts, FolderSpeedCountsOnlyUnfinishedFiles)
{
    // The finished file still reports 500 bytes per second, which would make the folder look
    // faster than it is; 20 from the open file is what counts. With no open file left the speed is
    // absent, not zero.
    const QList<TransferNode> nodes = buildNodes({rec("d/done", 10, 10, 500.0), rec("d/open", 10, 2, 20.0)});
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_EQ(nodes[0].bytesPerSecond, 20.0);
    EXPECT_EQ(buildNodes({rec("d/done", 10, 10, 500.0)})[0].bytesPerSecond, std::nullopt);
    EXPECT_EQ(buildNodes({rec("/lead.txt")})[0].name, QStringLiteral("lead.txt"));
}

TEST(QueueRowParts, RemainingTimes)
{
    const struct
    {
        qint64 remaining;
        std::optional<double> speed;
        std::optional<std::chrono::seconds> eta;
    } cases[] = {
        {1000, 0.5, 2000s},
        {1000, 2000.0, 1s}, // 0.5 s rounds away from zero
        {1, 10'000'000.0, 0s},
        {604800, 1.0, 604800s},
        {604801, 1.0, std::nullopt},
        {std::numeric_limits<qint64>::max(), 1e-300, std::nullopt},
        {1000, std::nullopt, std::nullopt},
        {1000, 0.0, std::nullopt},
        {1000, -5.0, std::nullopt},
        {0, 100.0, std::nullopt},
        {-10, 100.0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remainingTime(c.remaining, c.speed), c.eta) << c.remaining << " at " << c.speed.value_or(-1);
}

TEST(QueueRowParts, RowAndNodeEtaAndNodeProgress)
{
    TransferRow row;
    row.status = RowStatus::sending;
    row.bytesPerSecond = 0.5;
    row.totalBytes = 1500;
    row.doneBytes = 500;
    // (1500 - 500) / 0.5 gives 2000 seconds. The same numbers give no time once the status is
    // completed, so the status decides before the bytes do.
    EXPECT_EQ(row.eta(), 2000s);
    row.status = RowStatus::active;
    EXPECT_EQ(row.eta(), 2000s);
    row.status = RowStatus::completed;
    EXPECT_EQ(row.eta(), std::nullopt);

    TransferNode node;
    node.totalBytes = 100;
    node.doneBytes = 50;
    node.bytesPerSecond = 10.0;
    EXPECT_EQ(node.eta(), 5s);
    EXPECT_DOUBLE_EQ(node.progress(), 0.5);
    node.doneBytes = 100;
    EXPECT_EQ(node.eta(), std::nullopt);
    node.doneBytes = 250;
    // 250 of 100 bytes is held at 1.0. An empty node also counts as complete, which avoids
    // dividing zero by zero.
    EXPECT_DOUBLE_EQ(node.progress(), 1.0);
    node.totalBytes = 0;
    node.doneBytes = 0;
    EXPECT_DOUBLE_EQ(node.progress(), 1.0);
    EXPECT_EQ(node.eta(), std::nullopt);
}

TEST(QueueRowParts, SortModes)
{
    const auto row = [](const char *id, RowStatus status, std::optional<int> finishedSecond = std::nullopt) {
        TransferRow out;
        out.id = QString::fromLatin1(id);
        out.status = status;
        // Rows that are still running keep finishedAt unset, and the sort has to cope with that.
        if (finishedSecond)
            out.finishedAt = Timestamp::fromMicrosecondsSinceEpoch(qint64(*finishedSecond) * 1'000'000);
        return out;
    };
    const QList<TransferRow> rows = {
        row("in::1", RowStatus::receiving),       row("out::old", RowStatus::completed, 10),
        row("out::run", RowStatus::sending),      row("out::new", RowStatus::failed, 30),
        row("hist::a", RowStatus::completed, 20), row("hist::b", RowStatus::completed, 20),
        row("x::active", RowStatus::active),
    };
    const auto ids = [](const QList<TransferRow> &sorted) {
        QStringList out;
        for (const auto &row : sorted)
            out.append(row.id);
        return out.join(u' ');
    };
    // Running rows keep their input order; finished ones follow, newest first: 30, 20, 20, 10. The
    // two that ended at second 20 show that ties keep their input order too. The other mode swaps
    // the two groups and leaves the order within them alone.
    EXPECT_EQ(ids(sortTransferRows(SortMode::active, rows)),
              QStringLiteral("in::1 out::run x::active out::new hist::a hist::b out::old"));
    EXPECT_EQ(ids(sortTransferRows(SortMode::completed, rows)),
              QStringLiteral("out::new hist::a hist::b out::old in::1 out::run x::active"));
    EXPECT_EQ(rows.front().id, QStringLiteral("in::1")); // the input is left as it was
}
