/*
 * Checks the shared QML widgets, the theme's lookup functions and the painted glow, a behaviour at
 * a time. Most tests load a snippet into a QmlScene, set properties or send mouse input, and read
 * the outcome from properties, a list kept in the snippet, or a signal spy. Values that follow
 * from a binding are read straight after the change; animated ones are polled or sampled after a
 * short wait in real time. The colour tag, palette and glow checks call the C++ code directly.
 */
#include "core/theme/app_theme.h"
#include "core/theme/tembrel_text.h"
#include "core/widgets/circle_glow.h"
#include "core/widgets/widget_support.h"
#include "qml_scene.h"
#include "tests/support/run_task.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

TEST(ProgressBar, ClampsAndIgnoresNaN)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 400; height: 100
    TemProgressBar { objectName: "bar"; width: 300; height: 10; value: 1.4 }
}
)");
    auto *bar = scene.find<QQuickItem>("bar");
    ASSERT_NE(bar, nullptr);
    // The snippet's 1.4 is cut to 1.0. There is no wait before this read, so a bar that glided up
    // from 0 when created would fail.
    EXPECT_EQ(bar->property("fraction").toReal(), 1.0) << "no glide on first appearance";

    // Each target differs from the one before it, starting from the 1.0 above, so no wait can
    // succeed on a fraction left from the previous case. Values below 0 and NaN go to 0, values
    // above 1 go to 1.
    const struct
    {
        qreal value;
        qreal target;
    } cases[] = {{-0.2, 0.0}, {0.5, 0.5}, {std::nan(""), 0.0}, {1.4, 1.0}, {0.25, 0.25}};
    for (const auto &c : cases) {
        bar->setProperty("value", c.value);
        // The target follows the value at once; only `fraction` takes time to reach it.
        EXPECT_EQ(bar->property("targetFraction").toReal(), c.target) << c.value;
        ASSERT_TRUE(waitUntil([&] { return bar->property("fraction").toReal() == c.target; }));
    }
}

TEST(ProgressBar, FillGlidesToTheNewValue)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 400; height: 100
    TemProgressBar { objectName: "bar"; width: 300; height: 10; value: 0 }
}
)");
    auto *bar = scene.find<QQuickItem>("bar");
    bar->setProperty("value", 1.0);
    // The sample must fall inside the glide: a glide of 120 ms or less would already read 1.0
    // here.
    spin(120ms);
    const qreal midway = bar->property("fraction").toReal();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    ASSERT_TRUE(waitUntil([&] { return bar->property("fraction").toReal() == 1.0; }));
}

TEST(ProgressBar, SweepRunsHoldsAndResets)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 400; height: 100
    property bool scrolling: false
    TemProgressBar { objectName: "bar"; width: 300; height: 10; value: 0.6; active: true; held: parent.scrolling }
}
)");
    auto *bar = scene.find<QQuickItem>("bar");
    EXPECT_TRUE(bar->property("sweepRunning").toBool());
    spin(300ms);
    // The bar's `held` is bound to this property, so the hold reaches it through the binding.
    scene.root()->setProperty("scrolling", true);
    EXPECT_FALSE(bar->property("sweepRunning").toBool());
    const qreal heldAt = bar->property("sweep").toReal();
    EXPECT_GT(heldAt, 0.0);
    // Reading the position again after a wait shows that the sweep itself stands still, not just
    // that the flag says so.
    spin(200ms);
    EXPECT_EQ(bar->property("sweep").toReal(), heldAt) << "a held sweep stays where it stopped";

    scene.root()->setProperty("scrolling", false);
    EXPECT_TRUE(bar->property("sweepRunning").toBool());
    // The comparison needs the sweep to stay within one pass for the roughly 400 ms it has run in
    // total; starting over from 0 could put it below `heldAt`.
    spin(100ms);
    EXPECT_GT(bar->property("sweep").toReal(), heldAt) << "released, it continues from there";

    // Unlike a hold, which keeps the position, ending the activity puts the sweep back to 0.
    bar->setProperty("active", false);
    EXPECT_FALSE(bar->property("sweepRunning").toBool());
    EXPECT_EQ(bar->property("sweep").toReal(), 0.0);
}

TEST(ProgressBar, ReplacedHoldThatIsAlreadyTrueStopsAtOnce)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 400; height: 100
    property bool first: false
    property bool second: true
    property bool useSecond: false
    TemProgressBar { objectName: "bar"; width: 300; height: 10; value: 0.6; active: true
                     held: parent.useSecond ? parent.second : parent.first }
}
)");
    auto *bar = scene.find<QQuickItem>("bar");
    EXPECT_TRUE(bar->property("sweepRunning").toBool());
    // `second` is true from the start and never changes; only the binding switches to it. The bar
    // must therefore react to the new value of `held`, not to a change in the property behind it.
    scene.root()->setProperty("useSecond", true);
    EXPECT_FALSE(bar->property("sweepRunning").toBool());
}

TEST(SettingsSegmentedRow, StacksAtItsThreshold)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 900; height: 300
    SettingsSegmentedRow { objectName: "row"; width: 800; title: "Theme"; labels: ["Light", "Dark", "System"]; selectedIndex: -1 }
}
)");
    auto *row = scene.find<QQuickItem>("row");
    // Must be the font the control measures its labels with, or the sum below would not match its
    // `neededWidth`.
    const QFont font = fontFor(tembrelTextStyle(TembrelText::Style::LabelSm, QFont::Bold));
    const QFontMetricsF metrics(font);
    // Each label adds its text width plus 24 to a base of 8. Labels 30, 28 and 42 wide would need
    // 8 + 54 + 52 + 66 = 180.
    qreal needed = 8;
    for (const char *label : {"Light", "Dark", "System"})
        needed += metrics.horizontalAdvance(QString::fromLatin1(label)) + 24;
    EXPECT_DOUBLE_EQ(row->property("neededWidth").toReal(), needed);

    // Rounding goes away from the threshold on both sides. With 180.4 needed, the row is inline at
    // 333 (332.4 rounded up) and stacked at 331 (331.4 rounded down), so the switch lies between
    // the two.
    row->setWidth(std::ceil(needed + 152));
    EXPECT_FALSE(row->property("stacked").toBool());
    EXPECT_TRUE(scene.find<QQuickItem>("inlineControl")->isVisible());
    row->setWidth(std::floor(needed + 151));
    EXPECT_TRUE(row->property("stacked").toBool());
    auto *stacked = scene.find<QQuickItem>("stackedControl");
    EXPECT_TRUE(stacked->isVisible());
    EXPECT_NEAR(stacked->width(), row->width() - 32, 0.5) << "stacked, the control takes the full width";

    // Selected index -1: no segment is tinted. A tap reports its index, also on the selected one.
    for (const char *name : {"segment0", "segment1", "segment2"})
        EXPECT_FALSE(scene.item(name, stacked)->property("selected").toBool()) << name;
    // The row is known here only as a QQuickItem, so the signal is named by its text signature.
    QSignalSpy selected(row, SIGNAL(selected(int)));
    // The search starts at the stacked control, so it cannot end at a segment of the inline one,
    // which is not on show now.
    scene.click(scene.item("segment2", stacked));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
}

TEST(SettingsSliderRow, ClampsTheShownValueAndReportsWholeStops)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 500; height: 200
    property var reported: []
    // The value follows the reports, as a stored setting does; it starts below the range.
    SettingsSliderRow { objectName: "row"; width: 500; title: "Parallel"; minimum: 1; maximum: 16
                        value: parent.reported.length > 0 ? parent.reported[parent.reported.length - 1] : 0
                        onMoved: (v) => parent.reported = parent.reported.concat([v]) }
}
)");
    // The value is 0 and the minimum 1, so the row shows the minimum and the slider stands at its
    // start.
    EXPECT_EQ(scene.find<QQuickItem>("sliderValue")->property("text").toString(), QStringLiteral("1"));
    auto *slider = scene.find<QQuickItem>("slider");
    EXPECT_EQ(slider->property("position").toReal(), 0.0);
    const QPointF start = slider->mapToScene(QPointF(9, slider->height() / 2));
    // The drag ends 40 beyond the right edge, so the last position must be held at the maximum.
    const QPointF end = slider->mapToScene(QPointF(slider->width() + 40, slider->height() / 2));
    QTest::mousePress(&scene.view(), Qt::LeftButton, {}, start.toPoint());
    // Ten moves cover the 15 stops from 2 to 16, so some event must pass more than one stop, and
    // the row has to report those in between as well.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&scene.view(), (start + (end - start) * step / 10.0).toPoint());
    QTest::mouseRelease(&scene.view(), Qt::LeftButton, {}, end.toPoint());
    // Every whole stop from the shown 1 to the end, each once and in order, however far one move jumped.
    QList<int> stops;
    for (const QVariant &v : scene.property("reported").toList())
        stops.append(v.toInt());
    QList<int> expected;
    // Starts at 2, because the 1 shown before the drag is not reported as a change.
    for (int stop = 2; stop <= 16; ++stop)
        expected.append(stop);
    EXPECT_EQ(stops, expected);
    EXPECT_EQ(scene.find<QQuickItem>("sliderValue")->property("text").toString(), QStringLiteral("16"));
}

// Every sheet and dialog opens one way: made over its parent with its properties, opened, destroyed once closed.
TEST(Popups, OpenMakesOpensAndDestroysOnClose)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    id: root
    width: 500; height: 400
    property var shown: null
    function show() { shown = Popups.open(dialog, root, { title: "Uno" }) }
    Component { id: dialog; TemDialog { objectName: "made" } }
}
)");
    scene.call("show");
    // A QPointer turns null when the dialog is destroyed, which is what the last wait looks for; a
    // plain pointer would dangle.
    QPointer<QObject> made = scene.root()->findChild<QObject *>(QStringLiteral("made"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->property("title").toString(), QStringLiteral("Uno"));
    ASSERT_TRUE(waitUntil([&] { return made->property("opened").toBool(); }));
    QMetaObject::invokeMethod(made, "close");
    ASSERT_TRUE(waitUntil([&] {
        // Delivers pending deleteLater requests by hand, as Qt may hold them back while events are
        // processed from a nested call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return made.isNull();
    }));
}

TEST(SettingsGroup, DividersOnlyBetweenRows)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 500; height: 400
    Column {
        width: 480
        SettingsGroup { objectName: "one"; width: 480; title: "General"; SettingsRow { title: "Only" } }
        SettingsGroup { objectName: "three"; width: 480; title: "More"
            SettingsRow { title: "A" } SettingsRow { title: "B" } SettingsRow { title: "C" } }
    }
}
)");
    const auto visibleDividers = [&](const char *group) {
        int count = 0;
        // Counts only the dividers that are visible, so a group may keep a hidden one for a row
        // that needs none.
        for (QQuickItem *item : QmlScene::findItems(scene.find<QQuickItem>(group), QStringLiteral("divider")))
            count += item->isVisible() ? 1 : 0;
        return count;
    };
    // A group of n rows shows n - 1 dividers: none for one row, two for three.
    EXPECT_EQ(visibleDividers("one"), 0);
    EXPECT_EQ(visibleDividers("three"), 2);
}

TEST(SettingsActionRow, TapWithoutHandlerChangesNothing)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 500; height: 200
    SettingsActionRow { objectName: "row"; width: 500; title: "Language"; value: "Español" }
}
)");
    auto *row = scene.find<QQuickItem>("row");
    scene.click(row);
    EXPECT_EQ(scene.find<QQuickItem>("actionValue")->property("text").toString(), QStringLiteral("Español"));
}

TEST(SettingsToggleRow, SwitchAndRowReportTheNewValue)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 500; height: 200
    property var reported: []
    SettingsToggleRow { objectName: "row"; width: 500; title: "HTTPS"; value: true
                        onToggled: (v) => parent.reported = parent.reported.concat([v]) }
}
)");
    auto *row = scene.find<QQuickItem>("row");
    // The first click lands near the left end of the row, away from the switch, and the second on
    // the switch itself; both must report.
    scene.click(row->mapToScene(QPointF(40, row->height() / 2)));
    scene.click(scene.find<QQuickItem>("toggleSwitch"));
    // The handler only collects the reports and leaves `value` at true, so each click asks for the
    // opposite of true and both report false.
    EXPECT_EQ(scene.property("reported").toList(), (QVariantList{false, false}));
    EXPECT_TRUE(scene.find<QQuickItem>("toggleSwitch")->property("checked").toBool())
        << "the switch shows the caller's value until the caller changes it";
}

TEST(DeviceAvatar, ColourTagsAndFallbacks)
{
    // Hex digits count in either case. A leading #, a word or an empty tag gives no colour at all,
    // not a default one.
    EXPECT_EQ(colorFromTag(QStringLiteral("10B981")), QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(colorFromTag(QStringLiteral("0686d4")), QColor(0x06, 0x86, 0xD4));
    EXPECT_EQ(colorFromTag(QStringLiteral("#10B981")), std::nullopt);
    EXPECT_EQ(colorFromTag(QStringLiteral("green")), std::nullopt);
    EXPECT_EQ(colorFromTag(QString()), std::nullopt);
    EXPECT_EQ(colorFromTag(QStringLiteral("FF10B981")), QColor(0x10, 0xB9, 0x81)) << "low 24 bits";

    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    width: 300; height: 100
    DeviceAvatar { objectName: "broken"; imageData: "not a picture"; emoji: "🦊" }
    DeviceAvatar { objectName: "blank"; x: 60; emoji: "   "; colorTag: "10B981" }
}
)");
    auto *broken = scene.find<QQuickItem>("broken");
    // The image data cannot be decoded, so the avatar falls back to the emoji.
    EXPECT_FALSE(broken->property("showsImage").toBool());
    EXPECT_TRUE(broken->property("showsEmoji").toBool());
    auto *blank = scene.find<QQuickItem>("blank");
    EXPECT_FALSE(blank->property("showsEmoji").toBool()) << "an emoji of blanks counts as none";
    // With neither image nor emoji, the tag still decides the foreground colour.
    EXPECT_EQ(blank->property("foreground").value<QColor>(), QColor(0x10, 0xB9, 0x81));
}

TEST(Theme, PaletteByBrightnessAndWordmarkSizes)
{
    EXPECT_EQ(viewPalette(amoledRoles().dark).card, viewPalette(true).card) << "AMOLED reads the dark column";
    EXPECT_EQ(amoledRoles().pageBackground, QColor(Qt::black));
    EXPECT_EQ(darkRoles().card, QColor::fromRgba(0xFF1A1F26));
    EXPECT_EQ(amoledRoles().card, QColor::fromRgba(0xFF15191F));
    EXPECT_EQ(viewPalette(false).accent, QColor::fromRgba(0xFF0686D4));
    EXPECT_EQ(viewPalette(true).accent, QColor::fromRgba(0xFF22D3EE));
    // Each step is checked on both sides: 599 and 600 around the first, 899 and 900 around the
    // second.
    EXPECT_EQ(scaledWordmarkSize(599), 32);
    EXPECT_EQ(scaledWordmarkSize(600), 42);
    EXPECT_EQ(scaledWordmarkSize(899), 42);
    EXPECT_EQ(scaledWordmarkSize(900), 50);
    const TextStyleSpec body = tembrelTextStyle(TembrelText::Style::BodySm, QFont::Bold);
    EXPECT_EQ(body.weight, QFont::Normal) << "bodySm takes no weight";
    EXPECT_EQ(tembrelTextStyle(TembrelText::Style::Wordmark, std::nullopt, 40).letterSpacing, 2.0);
}

// The theme's blend helpers stand in for Qt.tint over a washed colour and for Qt.rgba with a new alpha: on
// screen they must give the same colours, in both brightnesses and for the washes the views use.
TEST(Theme, BlendHelpersGiveTheColoursOfTheInlineForms)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Item {
    function forms(amount) {
        const card = AppTheme.palette.card, accent = AppTheme.palette.accent, faint = AppTheme.palette.divider;
        return [Qt.tint(card, Qt.rgba(accent.r, accent.g, accent.b, amount)), AppTheme.mix(card, accent, amount),
                Qt.rgba(faint.r, faint.g, faint.b, amount), AppTheme.withAlpha(faint, amount)];
    }
    function setVariant(variant) { AppTheme.variant = variant }
}
)");
    // Variant 0 comes last, so the theme that QML uses is left on it.
    for (const int variant : {1, 0}) {
        scene.call("setVariant", {variant});
        for (const double amount : {0.0, 0.04, 0.08, 0.10, 0.16, 0.18, 0.85, 1.0}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << ", amount " << amount);
            // The list holds two pairs, each with the inline form first and the helper's result
            // second.
            const QVariantList colours = scene.call("forms", {amount}).toList();
            ASSERT_EQ(colours.size(), 4);
            // The tints are compared at 8 bits per channel, so a smaller rounding difference
            // between the two ways of blending does not count. The re-washed colours below must be
            // equal as whole QColor values.
            EXPECT_EQ(colours[0].value<QColor>().rgba(), colours[1].value<QColor>().rgba()) << "a tint";
            EXPECT_EQ(colours[2].value<QColor>(), colours[3].value<QColor>()) << "a translucent colour re-washed";
        }
    }
}

TEST(FileItem, CloseButtonOnlyWithRemoveHandler)
{
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Column {
    width: 400
    FileItem { objectName: "plain"; width: 400; name: "photo.JPG"; subtitle: "2.4 MB" }
    FileItem { objectName: "removable"; width: 400; name: "notes.md"; subtitle: "1.0 KB"; removable: true }
}
)");
    // The name ends in upper-case JPG, so the kind must not depend on the case of the extension.
    EXPECT_EQ(scene.find<QQuickItem>("plain")->property("kind").toInt(), int(FileItemKind::Image));
    // Both items have a button with this name, so each is searched for below its own item. The
    // button exists in the plain item too and is merely hidden.
    EXPECT_FALSE(scene.find<QQuickItem>("plain")->findChild<QQuickItem *>(QStringLiteral("removeButton"))->isVisible());
    auto *remove = scene.find<QQuickItem>("removable")->findChild<QQuickItem *>(QStringLiteral("removeButton"));
    EXPECT_TRUE(remove->isVisible());
    QSignalSpy removed(scene.find<QQuickItem>("removable"), SIGNAL(removeRequested()));
    scene.click(remove);
    EXPECT_EQ(removed.count(), 1);
}

TEST(CircleGlow, FadesFromTheRimToNothingInItsOwnColour)
{
    CircleGlow glow;
    glow.setRadius(18);
    glow.setSpread(2);
    glow.setBlur(8);
    const QColor colour(0xEF, 0x44, 0x44, 115); // the tag colour at 45 %
    glow.setColor(colour);
    glow.setSize(QSizeF(glow.implicitWidth(), glow.implicitHeight()));
    // The extent reaches from the centre outwards, so the width has to hold it twice.
    ASSERT_GE(glow.implicitWidth(), 2 * glow.extent()) << "the item holds the whole glow";

    QImage image(glow.size().toSize(), QImage::Format_ARGB32);
    // Painting on a clear image means that the alpha read back comes from the glow alone.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    glow.paint(&painter);
    painter.end();
    // Taken from the width but used for the row as well, so the image must be square. `at` reads
    // along the middle row, to the right of the centre.
    const int centre = image.width() / 2;
    auto at = [&](int offset) { return QColor::fromRgba(image.pixel(centre + offset, centre)); };

    EXPECT_NEAR(at(0).alpha(), colour.alpha(), 3) << "full strength under the swatch";
    // The radius of 18 plus the spread of 2 puts the rim at 20. Half of alpha 115 is 57 in whole
    // numbers, so 47 to 67 passes.
    EXPECT_NEAR(at(20).alpha(), colour.alpha() / 2, 10) << "half at the spread rim";
    EXPECT_GT(at(24).alpha(), 10) << "still seen past the swatch";
    EXPECT_EQ(at(centre - 1).alpha(), 0) << "gone at the item's edge";
    // Goes outwards from the swatch's edge and never lets the glow grow stronger. The bound keeps
    // offset + 1 at the last pixel tested above, inside the image.
    for (int offset = 18; offset < centre - 1; ++offset)
        EXPECT_LE(at(offset + 1).alpha(), at(offset).alpha()) << offset;
    EXPECT_NEAR(at(22).hueF(), colour.hueF(), 0.02) << "the glow keeps the swatch's colour";
}
