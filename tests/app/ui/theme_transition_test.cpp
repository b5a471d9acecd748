/*
 * Checks that a change of theme variant moves the colours gradually, on the theme object itself
 * and through QML bindings and widgets. Where a transition has a duration, a ManualAnimationClock
 * moves time in chosen steps, so the colours can be read at exact moments. The C++ tests take
 * snapshots of the colours keyed by property name and compare them with those of a fresh theme
 * that has settled on a variant. The QML tests change the theme that QML sees and set it back
 * without a transition at the end.
 */
#include "core/theme/app_theme.h"
#include "tests/app/ui/manual_animation_clock.h"
#include "tests/app/ui/qml_scene.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;

namespace {

using Variant = AppTheme::Variant;

// Every colour the theme object and its palette show, by property name.
QMap<QString, QColor> shownColours(const AppTheme &theme)
{
    // The names come from the meta object, so a colour property added to either class is covered
    // without a change here.
    QMap<QString, QColor> colours;
    for (const QObject *object :
         {static_cast<const QObject *>(&theme), static_cast<const QObject *>(theme.palette())}) {
        const QMetaObject *meta = object->metaObject();
        // The prefix keeps a palette colour from replacing a theme colour of the same name in the
        // map.
        const QString prefix = object == &theme ? QString() : QStringLiteral("palette.");
        // Starting at the offset leaves out the properties inherited from base classes.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            if (meta->property(i).metaType() == QMetaType::fromType<QColor>())
                colours.insert(prefix + QString::fromLatin1(meta->property(i).name()),
                               meta->property(i).read(object).value<QColor>());
    }
    return colours;
}

QMap<QString, QColor> coloursOf(Variant variant)
{
    // Relies on a theme without a duration showing a new variant at once; otherwise this would
    // return colours that are still moving.
    AppTheme theme;
    theme.setVariant(variant);
    return shownColours(theme);
}

// Each channel of `mid` within those of `a` and `b`, and, where they differ, strictly between them.
::testing::AssertionResult between(const QColor &mid, const QColor &a, const QColor &b)
{
    // Row 0 is the colour under test, rows 1 and 2 are the two ends; the columns are red, green,
    // blue and alpha.
    const float channels[3][4] = {{mid.redF(), mid.greenF(), mid.blueF(), mid.alphaF()},
                                  {a.redF(), a.greenF(), a.blueF(), a.alphaF()},
                                  {b.redF(), b.greenF(), b.blueF(), b.alphaF()}};
    for (int c = 0; c < 4; ++c) {
        const float low = std::min(channels[1][c], channels[2][c]);
        const float high = std::max(channels[1][c], channels[2][c]);
        // With ends 0.2 and 0.8 a channel must lie above 0.201 and below 0.799, so a colour still
        // at its start or already at its end fails. With equal ends it may stray by less than
        // 0.001. Two ends one 8-bit step apart (about 0.0039) still leave room between the
        // margins.
        const bool inside = low == high ? std::abs(channels[0][c] - low) < 1e-3f
                                        : channels[0][c] > low + 1e-3f && channels[0][c] < high - 1e-3f;
        if (!inside)
            return ::testing::AssertionFailure() << mid.name(QColor::HexArgb).toStdString() << " is not between "
                                                 << a.name(QColor::HexArgb).toStdString() << " and "
                                                 << b.name(QColor::HexArgb).toStdString() << " in channel " << c;
    }
    return ::testing::AssertionSuccess();
}

void expectAllBetween(const QMap<QString, QColor> &mid, const QMap<QString, QColor> &a, const QMap<QString, QColor> &b)
{
    // Goes by the names in `mid`. A name absent from `a` or `b` would give an invalid colour, so
    // all three maps must hold the same properties.
    for (auto it = mid.begin(); it != mid.end(); ++it)
        EXPECT_TRUE(between(it.value(), a.value(it.key()), b.value(it.key()))) << it.key().toStdString();
}

} // namespace

TEST(ThemeTransition, ColoursMoveBetweenThePalettesAndEndExactlyAtTheTarget)
{
    struct Case
    {
        Variant from;
        Variant to;
    };
    const Case cases[] = {{Variant::Light, Variant::Dark},
                          {Variant::Dark, Variant::Light},
                          {Variant::Dark, Variant::Amoled},
                          {Variant::Amoled, Variant::Light}};
    for (const Case &change : cases) {
        SCOPED_TRACE(testing::Message() << int(change.from) << " -> " << int(change.to));
        ManualAnimationClock clock;
        AppTheme theme;
        theme.setVariant(change.from);
        // Set after the first variant, so that one shows at once and `before` is a settled
        // snapshot.
        theme.setTransitionDuration(200);
        const auto before = shownColours(theme);
        ASSERT_EQ(before, coloursOf(change.from)) << "the first theme, set without a duration, shows at once";
        const auto after = coloursOf(change.to);

        theme.setVariant(change.to);
        EXPECT_EQ(theme.variant(), change.to) << "the variant is the new one at once";
        EXPECT_EQ(theme.dark(), AppTheme::rolesOf(change.to).dark);
        EXPECT_EQ(shownColours(theme), before) << "nothing jumps at the change";

        // The steps add up against the duration of 200: 100 is halfway, 199 is just short of the
        // end, 200 lands on it and 250 is past it.
        clock.step(100);
        expectAllBetween(shownColours(theme), before, after);
        clock.step(99);
        // The whole maps are compared, so one colour that has not arrived is enough here, while
        // the check after the last step needs every colour to match.
        EXPECT_NE(shownColours(theme), after) << "still moving a moment before the end";
        clock.step(1);
        EXPECT_EQ(shownColours(theme), after);
        clock.step(50);
        EXPECT_EQ(shownColours(theme), after) << "and it stays there";
    }
}

TEST(ThemeTransition, AChangeDuringATransitionStartsFromTheColoursShown)
{
    ManualAnimationClock clock;
    AppTheme theme;
    theme.setTransitionDuration(200);
    const auto light = coloursOf(Variant::Light);
    theme.setVariant(Variant::Dark);
    // Stops at 120 of 200, so the way back starts from colours that belong to neither theme.
    clock.step(120);
    const auto mid = shownColours(theme);
    expectAllBetween(mid, light, coloursOf(Variant::Dark));

    theme.setVariant(Variant::Light);
    EXPECT_EQ(shownColours(theme), mid) << "the way back starts where the colours are";
    EXPECT_FALSE(theme.dark());
    // If the way back had only the 80 left over from the first change, it would be over by now and
    // the colours would no longer lie between `mid` and `light`.
    clock.step(100);
    expectAllBetween(shownColours(theme), mid, light);
    clock.step(100);
    EXPECT_EQ(shownColours(theme), light) << "the second change takes the whole duration";
}

TEST(ThemeTransition, WithoutADurationTheNewColoursShowAtOnce)
{
    AppTheme theme;
    // Both spies are attached before the first change, so a count of 1 means one signal for the
    // whole change, not one for each colour.
    QSignalSpy colours(&theme, &AppTheme::changed);
    QSignalSpy variant(&theme, &AppTheme::variantChanged);
    theme.setVariant(Variant::Amoled);
    EXPECT_EQ(shownColours(theme), coloursOf(Variant::Amoled));
    EXPECT_EQ(colours.count(), 1);
    EXPECT_EQ(variant.count(), 1);
    theme.setVariant(Variant::Amoled);
    EXPECT_EQ(colours.count(), 1) << "the same theme again changes nothing";
}

// What a screen draws follows the colours frame by frame, with no code of its own.
TEST(ThemeTransition, BoundColoursInQmlFollowEveryFrame)
{
    ManualAnimationClock clock;
    QmlScene scene(R"(
import QtQuick
import Tembrel.Ui
Rectangle {
    width: 100; height: 100
    color: AppTheme.pageBackground
    function setVariant(variant) { AppTheme.transitionDuration = 200; AppTheme.variant = variant }
    function reset() { AppTheme.transitionDuration = 0; AppTheme.variant = 0 }
    Text { objectName: "label"; color: AppTheme.palette.primaryText; text: "Tembrel" }
}
)");
    // The rectangle takes its colour from the theme's roles and the label from the palette, so
    // both sources are followed through a binding.
    const QColor light = lightRoles().pageBackground;
    const QColor dark = darkRoles().pageBackground;
    // The QML function sets the duration before the variant; the other way round, the change would
    // start with the old duration.
    scene.call("setVariant", {int(Variant::Dark)});
    clock.step(100);
    EXPECT_TRUE(between(scene.root()->property("color").value<QColor>(), light, dark));
    EXPECT_TRUE(between(scene.find<QObject>("label")->property("color").value<QColor>(), viewPalette(false).primaryText,
                        viewPalette(true).primaryText));
    clock.step(100);
    EXPECT_EQ(scene.root()->property("color").value<QColor>(), dark);
    EXPECT_EQ(scene.find<QObject>("label")->property("color").value<QColor>(), viewPalette(true).primaryText);
    // Sets the duration to 0 first, so the way back to variant 0 is not animated.
    scene.call("reset");
}

// The widgets that pick colours of their own, and those that animate a state change of their own, move with the
// theme: nothing jumps when the change starts, every colour is on its way halfway through, and each has arrived
// when the theme has (no animation of a widget's own trails behind).
TEST(ThemeTransition, WidgetColoursMoveWithTheThemeAndArriveWithIt)
{
    ManualAnimationClock clock;
    QmlScene scene(R"(
import QtQuick
import QtQuick.Layouts
import Tembrel.Ui
ColumnLayout {
    width: 420; height: 400
    function setVariant(variant, duration) { AppTheme.transitionDuration = duration; AppTheme.variant = variant }
    SegmentedControl { objectName: "segmented"; labels: ["Uno", "Dos"]; selectedIndex: 0 }
    FilterPill { objectName: "pillOn"; label: "Todos"; selected: true }
    FilterPill { objectName: "pillOff"; label: "Fotos" }
    TemSwitch { objectName: "switch"; checked: true }
    AppBottomNav { Layout.fillWidth: true; currentIndex: 1
                   tabs: [{ icon: "home", label: "Inicio" }, { icon: "transfers", label: "Transferencias" }] }
}
)");
    // The colour is a function and not a value, because each probe is read again at every stage.
    // The functions hold references to locals of this test and must not outlive it.
    struct Probe
    {
        const char *name;
        std::function<QColor()> colour;
    };
    const auto colourOf = [](QQuickItem *item) { return item->property("color").value<QColor>(); };
    // The snippet sets currentIndex to 1, so tab1 is the selected tab; the search for its pill
    // starts from here.
    QQuickItem *tab = scene.item("tab1");
    ASSERT_NE(tab, nullptr);
    const Probe probes[] = {
        {"segmented track", [&] { return colourOf(scene.item("segmented")); }},
        {"selected segment", [&] { return colourOf(scene.item("segment0")); }},
        {"selected pill", [&] { return colourOf(scene.item("pillOn")); }},
        {"unselected pill", [&] { return colourOf(scene.item("pillOff")); }},
        {"switch track", [&] { return colourOf(scene.item("switch")->property("indicator").value<QQuickItem *>()); }},
        {"selected tab", [&] { return colourOf(scene.item("tabPill", tab)); }},
    };
    // The colours come in the order of the probes, so an index means the same widget in every
    // snapshot.
    const auto shown = [&] {
        std::vector<QColor> colours;
        for (const Probe &probe : probes)
            colours.push_back(probe.colour());
        return colours;
    };

    // The clock stands still until the change: an animation that starts after idle steps takes them all at once.
    scene.call("setVariant", {int(Variant::Light), 0});
    const std::vector<QColor> light = shown();
    scene.call("setVariant", {int(Variant::Dark), 200});
    // Read before the clock has moved, so any difference from `light` is a jump and not progress.
    const std::vector<QColor> atStart = shown();
    clock.step(100);
    const std::vector<QColor> halfway = shown();
    clock.step(100);
    const std::vector<QColor> atEnd = shown();
    // Runs another 400, twice the theme's duration, so that an animation of a widget's own can
    // finish. `dark` is then the settled colour, and a widget that trails behind differs from it
    // in `atEnd`.
    clock.step(400);
    const std::vector<QColor> dark = shown();
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        SCOPED_TRACE(probes[i].name);
        // Without this, a widget with the same colour in both themes would pass the checks below
        // without moving at all.
        ASSERT_NE(light[i], dark[i]) << "the two themes show this widget alike";
        EXPECT_EQ(atStart[i], light[i]) << "jumps when the change starts";
        EXPECT_TRUE(between(halfway[i], light[i], dark[i]));
        EXPECT_EQ(atEnd[i], dark[i]) << "still moving after the theme has arrived";
    }
    scene.call("setVariant", {int(Variant::Light), 0});
}
