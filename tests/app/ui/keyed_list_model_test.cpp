/*
 * Checks that a list model keyed by id moves from one list to the next through row signals instead
 * of a reset, and that what hangs on those signals, such as persistent indexes and view delegates,
 * survives. Lists are written as short strings, which rows() parses and describe() reads back
 * through the model's roles, so expected and actual states compare as text. A Signals object,
 * connected before the update under test, counts what setRows emits. The last test puts the model
 * under a real ListView and compares delegate pointers, because a correct final list alone would
 * not show that delegates had been recreated.
 */
#include "core/widgets/keyed_list_model.h"
#include "tests/app/qt_printers.h"
#include "tests/app/ui/qml_scene.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace tembrel;

namespace {

// Value roles follow the order of the names given to the constructor, so label must be passed
// first and size second for these constants to fit.
enum Role { Label = KeyedListModel::kFirstValueRole, Size };

// "A:x B:y" gives the rows A and B with the labels x and y; every size is 1 unless given as "A:x:2".
QList<KeyedRow> rows(const char *text)
{
    QList<KeyedRow> out;
    // Skipping empty parts makes "" give no rows at all instead of one row with an empty id.
    for (const QString &item : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        // A split gives at least one part, so parts[0] exists, while value(1) falls back to an
        // empty label. "A:x:2" becomes id A with the values x and 2.
        out.append({parts[0], {parts.value(1), parts.size() > 2 ? parts[2].toInt() : 1}});
    }
    return out;
}

// Leaves out a size of 1, as the notation of rows() does, so such text survives the round trip. A
// size the row lacks converts to 0 and shows up as ":0".
QString describe(const KeyedListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        QString item = at.data(KeyedListModel::kIdRole).toString() + u':' + at.data(Label).toString();
        if (const int size = at.data(Size).toInt(); size != 1)
            item += u':' + QString::number(size);
        out.append(item);
    }
    return out.join(u' ');
}

// What the model told its views.
struct Signals
{
    // The lambdas capture this but live as long as the model, so the model must not change once
    // this object is gone.
    explicit Signals(KeyedListModel &model)
    {
        // The range includes both ends: first 1 and last 3 make 3 rows. Counting rows and not
        // signals keeps the expectations independent of how the model groups its inserts and
        // removals.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { ++moved; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             // One signal per row is demanded here, which lets the length of
                             // changes stand for the number of changed rows.
                             EXPECT_EQ(from, to);
                             changes.append({from.row(), roles});
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
        // Counted with the resets, so that a reorder announced as a layout change fails as well.
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] { ++resets; });
    }

    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int resets = 0;
    QList<std::pair<int, QList<int>>> changes;
};

} // namespace

TEST(KeyedListModel, BringsEveryListToTheNextWithoutReset)
{
    // In "A:a B:b C:c D:d" to "E:e D:x B:b F:f", A and C go (2 removed), E and F come (2 inserted)
    // and D gets a new label (1 changed). B and D also swap their order, which must add nothing to
    // these numbers: a move done as a removal and an insertion would fail.
    const struct
    {
        const char *before;
        const char *after;
        int inserted;
        int removed;
        int changed;            // rows with dataChanged
        const char *shown = {}; // when it is not `after`
    } cases[] = {
        {"", "A:a B:b", 2, 0, 0},
        {"A:a B:b", "", 0, 2, 0},
        {"A:a B:b C:c", "A:a B:b C:c", 0, 0, 0},
        {"A:a B:b C:c", "A:a B:x C:c", 0, 0, 1},
        {"A:a B:b C:c", "A:a B:b:7 C:c", 0, 0, 1},
        {"A:a B:b C:c", "C:c B:b A:a", 0, 0, 0},
        {"A:a B:b C:c D:d", "B:b C:c D:d A:a", 0, 0, 0},
        {"A:a B:b C:c", "A:a C:c", 0, 1, 0},
        {"A:a B:b C:c D:d E:e", "A:a E:e", 0, 3, 0},
        {"A:a C:c", "A:a B:b C:c", 1, 0, 0},
        {"A:a", "X:x Y:y A:a Z:z", 3, 0, 0},
        {"A:a B:b C:c D:d", "E:e D:x B:b F:f", 2, 2, 1},
        {"A:a B:b", "C:c D:d", 2, 2, 0},
        {"A:a B:b", "B:b A:a B:z", 0, 0, 0, "B:b A:a"}, // a repeated id is dropped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
        model.setRows(rows(c.before));
        // Attached after the starting rows, so it watches the step under test. In Fatal mode a
        // signal that breaks the model contract ends the run.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Must come after the first setRows, or the starting rows would count as inserted.
        Signals seen(model);
        model.setRows(rows(c.after));
        // A null shown means the model must read exactly as after. With the repeated id, "B:z"
        // neither adds a row nor overwrites B's label, hence 0 changes in that case.
        EXPECT_EQ(describe(model), QString::fromLatin1(c.shown ? c.shown : c.after));
        EXPECT_EQ(seen.inserted, c.inserted);
        EXPECT_EQ(seen.removed, c.removed);
        EXPECT_EQ(seen.changes.size(), c.changed);
        EXPECT_EQ(seen.resets, 0);
    }
}

TEST(KeyedListModel, TellsOnlyTheRolesThatChanged)
{
    KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
    model.setRows(rows("A:a B:b C:c"));
    Signals seen(model);
    model.setRows(rows("A:a B:x:5 C:y"));
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(seen.changes.size(), 2);
    // B changes its label from b to x and its size from 1 to 5. The lists compare in order, so
    // Label must be told before Size.
    EXPECT_EQ(seen.changes[0], std::make_pair(1, QList<int>{Label, Size}));
    EXPECT_EQ(seen.changes[1], std::make_pair(2, QList<int>{Label}));
}

TEST(KeyedListModel, ARefreshOfTheSameIdsReadsLikeAnyOther)
{
    KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows("A:a:2 B:b:3"));
    Signals seen(model);
    // A is given again unchanged, while B comes with one value for two roles, so its size goes
    // from 3 to nothing. That must be told as a change of Size alone.
    model.setRows({{QStringLiteral("A"), {QStringLiteral("a"), 2}}, {QStringLiteral("B"), {QStringLiteral("b")}}});
    EXPECT_EQ(model.index(1).data(Label), QStringLiteral("b"));
    EXPECT_FALSE(model.index(1).data(Size).isValid()) << "a value left out reads as undefined";
    ASSERT_EQ(seen.changes.size(), 1);
    EXPECT_EQ(seen.changes[0], std::make_pair(1, QList<int>{Size}));
    // None of the counters can go negative, so a sum of 0 proves that each is 0.
    EXPECT_EQ(seen.inserted + seen.removed + seen.moved + seen.resets, 0);
}

TEST(KeyedListModel, RowsKeepTheirIdentityAcrossMoves)
{
    KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows("A:a B:b C:c D:d"));
    // Persistent indexes are carried along by the model's row signals, where a plain QModelIndex
    // would keep its old row number. Here B must be followed from row 1 to 3 and D from row 3 to
    // 0, while A leaves and N arrives between them.
    const QPersistentModelIndex b(model.index(1));
    const QPersistentModelIndex d(model.index(3));
    model.setRows(rows("D:d N:n C:c B:b"));
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.row(), 3);
    EXPECT_EQ(b.data(KeyedListModel::kIdRole).toString(), QStringLiteral("B"));
    EXPECT_EQ(d.row(), 0);
    // With B gone its index must turn invalid and not slide onto the row that is left.
    model.setRows(rows("N:n"));
    EXPECT_FALSE(b.isValid());
}

TEST(KeyedListModel, NamesItsRolesAndTheId)
{
    KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.value(KeyedListModel::kIdRole), QByteArrayLiteral("rowId"));
    EXPECT_EQ(names.value(Label), QByteArrayLiteral("label"));
    EXPECT_EQ(names.value(Size), QByteArrayLiteral("size"));
    // Size has a name but no value in this row, and Size + 1 has no name either; both must read as
    // an invalid QVariant.
    model.setRows({{QStringLiteral("short"), {QStringLiteral("only a label")}}});
    EXPECT_FALSE(model.index(0).data(Size).isValid());
    EXPECT_FALSE(model.index(0).data(Size + 1).isValid());
}

TEST(KeyedListModel, RandomUpdatesLandOnTheGivenList)
{
    KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Signals seen(model);
    // The fixed seed makes a failing round repeatable with the same standard library; the shuffle
    // and the distributions may give other sequences with another one.
    std::mt19937 random(7);
    const QString letters = QStringLiteral("ABCDEFGHIJKL");
    for (int round = 0; round < 300; ++round) {
        QList<KeyedRow> next;
        QStringList expected;
        QString pool = letters;
        // Taking the first letters of a shuffled pool keeps the ids unique within a round. With
        // only twelve letters, successive rounds tend to share ids, so moves, changes, inserts and
        // removals mix in one update.
        std::shuffle(pool.begin(), pool.end(), random);
        // The upper bound is the length of letters, so pool[i] stays in range; 0 covers emptying
        // the list.
        const int count = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < count; ++i) {
            const QString label = QString::number(std::uniform_int_distribution<int>(0, 2)(random));
            next.append({QString(pool[i]), {label, 1}});
            expected.append(QString(pool[i]) + u':' + label);
        }
        model.setRows(next);
        // Each round starts from the rows the last one left, so the test stops at the first
        // mismatch.
        ASSERT_EQ(describe(model), expected.join(u' ')) << "round " << round;
    }
    EXPECT_EQ(seen.resets, 0);
}

namespace {

// The delegate reads rowId and label, names the model gives its roles. Nothing in the scene binds
// mark, so a value the test writes there lasts only as long as that very delegate. Rows of 20 in a
// height of 100 fill the view with five.
const QByteArray kListScene = R"(
import QtQuick
ListView {
    id: list
    property var rows
    width: 200; height: 100
    model: rows
    delegate: Item {
        objectName: "row"
        property string key: rowId
        property string text: label
        property string mark
        width: 200; height: 20
    }
}
)";

// The delegate shown for an id, if any.
QQuickItem *delegateOf(test::QmlScene &scene, const QString &id)
{
    // A hidden match is passed over and the search goes on, so null means that no visible delegate
    // has the id.
    for (QQuickItem *item : test::QmlScene::findItems(scene.root(), QStringLiteral("row")))
        if (item->property("key").toString() == id && item->isVisible())
            return item;
    return nullptr;
}

} // namespace

TEST(KeyedListModel, AListViewKeepsItsDelegatesAndScrollPosition)
{
    KeyedListModel model({QByteArrayLiteral("label"), QByteArrayLiteral("size")});
    model.setRows(rows("A:a B:b C:c D:d"));
    test::QmlScene scene(kListScene);
    ASSERT_TRUE(scene.root());
    // The model is declared before the scene and so outlives the view that reads it.
    scene.root()->setProperty("rows", QVariant::fromValue(static_cast<QObject *>(&model)));
    ASSERT_TRUE(test::waitUntil([&] { return delegateOf(scene, QStringLiteral("D")) != nullptr; }));
    QHash<QString, QQuickItem *> before;
    for (const char *id : {"B", "C", "D"}) {
        QQuickItem *item = delegateOf(scene, QString::fromLatin1(id));
        item->setProperty("mark", QString::fromLatin1(id));
        before.insert(QString::fromLatin1(id), item);
    }

    model.setRows(rows("D:x B:b C:c N:n"));
    // The view lays its delegates out at its next polish.
    test::waitUntil([&] {
        // Running out of time is not checked here; the expectations below then tell which part did
        // not arrive.
        QQuickItem *d = delegateOf(scene, QStringLiteral("D"));
        return d && d->y() == 0 && delegateOf(scene, QStringLiteral("N"));
    });
    for (const char *id : {"B", "C", "D"}) {
        QQuickItem *item = delegateOf(scene, QString::fromLatin1(id));
        // The same pointer means that the delegate was moved, not rebuilt; the mark confirms that
        // its state came along.
        EXPECT_EQ(item, before.value(QString::fromLatin1(id))) << id;
        ASSERT_TRUE(item);
        EXPECT_EQ(item->property("mark").toString(), QString::fromLatin1(id));
    }
    EXPECT_EQ(delegateOf(scene, QStringLiteral("D"))->property("text").toString(), QStringLiteral("x"));
    EXPECT_EQ(delegateOf(scene, QStringLiteral("D"))->y(), 0);
    EXPECT_TRUE(delegateOf(scene, QStringLiteral("N")));

    // A long list scrolled down stays where it is while rows change and new ones arrive below.
    QList<KeyedRow> many;
    // Fifty rows of 20 make 1000 pixels, so an offset of 300 is well within reach and puts r15 at
    // the top edge. r16, checked at the end, is therefore in view.
    for (int i = 0; i < 50; ++i)
        many.append({QStringLiteral("r%1").arg(i), {QStringLiteral("v"), 1}});
    model.setRows(many);
    scene.root()->setProperty("contentY", 300);
    QCoreApplication::processEvents();
    for (KeyedRow &row : many)
        row.values[0] = QStringLiteral("w");
    many.append({QStringLiteral("r50"), {QStringLiteral("w"), 1}});
    // Every label changes and r50 arrives below the visible part, all in one update, and neither
    // may shift the offset.
    model.setRows(many);
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.root()->property("contentY").toReal(), 300);
    EXPECT_EQ(delegateOf(scene, QStringLiteral("r16"))->property("text").toString(), QStringLiteral("w"));
}
