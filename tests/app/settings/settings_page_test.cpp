/*
 * Drives the settings, licences, trusted-devices and onboarding pages as real QML in a window,
 * over a settings file in a temporary home. The shared fixture prepares the container and the
 * identity; then a view model is built and show() creates the page around it. The tests act by
 * emitting signals on items found by object name, by real mouse and key events, or through the
 * view model. Storing and animation finish later, so results are waited for through the event loop
 * before they are checked. Many tests also take screenshots along the way.
 */
#include "core/routing/app_router.h"
#include "core/routing/onboarding_flag.h"
#include "core/routing/routes.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/utils/licence_registry.h"
#include "features/onboarding/emoji_picker_model.h"
#include "features/onboarding/onboarding_screen_model.h"
#include "features/onboarding/onboarding_view_model.h"
#include "features/settings/licences_view_model.h"
#include "features/settings/settings_device_section.h"
#include "features/settings/settings_view_model.h"
#include "features/settings/trusted_devices_view_model.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"
#include "tests/app/native_channels/fake_native_channels.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/app/ui/manual_animation_clock.h"
#include "tests/app/ui/notice_layer.h"
#include "tests/app/ui/page_shots.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/notice_recorder.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QtQml/QQmlEngineExtensionPlugin>

// The pages' QML modules are linked in as static plugins, and a static plugin is registered only
// if it is imported by name.
Q_IMPORT_QML_PLUGIN(Tembrel_Features_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_OnboardingPlugin)

namespace tembrel {
namespace {

using namespace std::chrono_literals;

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Settings/SettingsPage.qml"));

// Every visible button-like control below `at` that has no accessible name.
QStringList unnamedControls(QQuickItem *at)
{
    // Walks the tree depth first. Controls are searched below as well, since one may hold another.
    QStringList unnamed;
    for (QQuickItem *child : at->childItems()) {
        // A hidden item is skipped with everything below it, so a sheet or row that is not showing
        // cannot fail the check.
        if (!child->isVisible())
            continue;
        // Accessible is an attached property, so it is read by name in the item's own QML context.
        // An item that sets no role reads as 0, which matches neither role below.
        const int role = QQmlProperty::read(child, QStringLiteral("Accessible.role"), qmlContext(child)).toInt();
        // The class checks find Qt's own controls; the role checks find plain items that only act
        // as buttons.
        const bool control = child->inherits("QQuickAbstractButton") || child->inherits("QQuickSlider") ||
                             child->inherits("QQuickTextField") || role == QAccessible::Button ||
                             role == QAccessible::RadioButton;
        if (control &&
            QQmlProperty::read(child, QStringLiteral("Accessible.name"), qmlContext(child)).toString().isEmpty())
            unnamed << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + child->objectName();
        unnamed << unnamedControls(child);
    }
    return unnamed;
}

// A page in a window, built as the page factory builds it, over a real settings file.
struct PageFixture : test::ScreenFixture
{
    // The router needs no route entries, because the tests only push, pop and read its current
    // path. It starts at the settings so that going back from a sub-page has somewhere to land.
    std::shared_ptr<AppRouter> router =
        std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, routePaths::settings);
    std::unique_ptr<QQuickView> view;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        test::prepareWidgets();
        // A fixed local address makes the web receiver's URL predictable.
        makeContainer(QStringLiteral("192.168.1.20"));
        identityLoaded();
        // Set through the notifier once the load is done, so that these pages start with a known
        // name instead of whatever the load supplied. The accent takes a non-ASCII name through to
        // the pages.
        test::runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Portátil de Sara")));
    }
    void TearDown() override
    {
        view.reset(); // the page goes before its view model, as the factory orders it
        ScreenFixture::TearDown();
    }
    PageContext context(const QString &path) { return {container.get(), router, Location::parse(path)}; }
    // Builds the page in a new window and returns once the window is exposed, so that grabs and
    // mouse events have something to work on. The view model stays the caller's and must outlive
    // the page.
    void show(const QUrl &url, QObject *viewModel)
    {
        view = std::make_unique<QQuickView>();
        // The modules lie in the resources, so the engine has to be told to look for imports
        // there.
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The page follows the window, which the tests that resize the window rely on.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(520, 900);
        QQmlComponent component(view->engine(), url);
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The view model goes in as an initial property, so the page's bindings find it when they
        // first run instead of meeting null.
        auto *page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}}));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        // The component is a local of this function, so the view is given the finished item and no
        // component.
        view->setContent(url, nullptr, page);
        // Notices are drawn by a layer of their own and not by the page; it goes into the same
        // window so that a test can find a snack bar there.
        test::showNoticeLayer(*view, *container->read(noticeBoardProvider));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Gives the first item of that name, or null if there is none, so a test that depends on the
    // item should assert it first.
    QQuickItem *item(const QString &name) const
    {
        return test::QmlScene::findItems(view->contentItem(), name).value(0);
    }
};

struct SettingsPageTest : PageFixture
{
    std::unique_ptr<SettingsViewModel> viewModel;
    // Belongs to viewModel, so it is valid only until TearDown() resets that.
    SettingsTransfersSection *transfers = nullptr;

    void SetUp() override
    {
        PageFixture::SetUp();
        viewModel = std::make_unique<SettingsViewModel>(context(routePaths::settings));
        transfers = viewModel->transfers();
        show(kPage, viewModel.get());
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        // The page holds a plain pointer to the view model, so the view model goes only after the
        // base class has taken the page down.
        viewModel.reset();
    }
    void scrollToEnd()
    {
        QQuickItem *list = item(QStringLiteral("settingsList"));
        // The furthest scroll position is the content's height less the visible height: content of
        // 1500 in a list 900 high is moved to 600.
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    }
};

// Set up and taken down in the same order as the settings page: base, view model, page, and on the
// way out the page before the view model.
struct TrustedDevicesPageTest : PageFixture
{
    std::unique_ptr<TrustedDevicesViewModel> viewModel;

    void SetUp() override
    {
        PageFixture::SetUp();
        viewModel = std::make_unique<TrustedDevicesViewModel>(context(routePaths::trustedDevices));
        show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Settings/TrustedDevicesPage.qml")), viewModel.get());
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        viewModel.reset();
    }
};

TEST_F(SettingsPageTest, ConditionalRowsFollowTheirSettings)
{
    // The conditional rows exist from the start and are only hidden, so these pointers serve for
    // the whole test.
    QQuickItem *pinRow = item(QStringLiteral("pinRow"));
    QQuickItem *urlRow = item(QStringLiteral("webReceiverUrlRow"));
    ASSERT_NE(pinRow, nullptr);
    ASSERT_NE(urlRow, nullptr);
    EXPECT_FALSE(pinRow->isVisible());
    EXPECT_FALSE(urlRow->isVisible());
    EXPECT_TRUE(item(QStringLiteral("colorTagRow"))->isVisible());

    transfers->setRequirePin(true);
    transfers->setWebReceiverEnabled(true);
    // The setters return before the change has reached the page, so the rows are waited for.
    ASSERT_TRUE(test::waitFor([&] { return pinRow->isVisible() && urlRow->isVisible(); }, 2000));
    // Requiring a PIN does not set one, so the row first says that there is none.
    EXPECT_EQ(pinRow->property("value").toString(), t().settings.set_pin_none);
    // The host is the address given to makeContainer(); the scheme stays http until HTTPS is
    // turned on below.
    EXPECT_EQ(urlRow->property("value").toString(), QStringLiteral("http://192.168.1.20:54317"));

    transfers->submitPin(QStringLiteral("1234"));
    transfers->setUseHttps(true);
    ASSERT_TRUE(test::waitFor([&] { return transfers->useHttps() && transfers->pinSet(); }, 2000));
    // The row shows that a PIN is set without showing its digits.
    EXPECT_EQ(pinRow->property("value").toString(), QStringLiteral("••••"));
    EXPECT_EQ(urlRow->property("value").toString(), QStringLiteral("https://192.168.1.20:54317"));

    transfers->setRequirePin(false);
    ASSERT_TRUE(test::waitFor([&] { return !pinRow->isVisible(); }, 2000));
}

TEST_F(SettingsPageTest, ScreenshotsAndNames)
{
    // Turned on so that the pictures include the conditional rows too.
    transfers->setRequirePin(true);
    transfers->setWebReceiverEnabled(true);
    ASSERT_TRUE(test::waitFor([&] { return transfers->requirePin() && transfers->webReceiverEnabled(); }, 2000));
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("top"));
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("bottom"), [&] { scrollToEnd(); });
    // Run before any sheet has been opened, so it covers the page alone.
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());

    // Emitting the row's signal opens the sheet without a pointer event, so nothing depends on
    // where the row lies in the window.
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("language-sheet"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("languageRow")), "tapped"); });
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("avatar-sheet"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("avatarRow")), "tapped"); });
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("alias-dialog"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("aliasRow")), "tapped"); });
    // This sheet is reached through another: the avatar sheet is opened first, given 300 ms, and
    // its emoji entry is then tapped.
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("emoji-sheet"), [&] {
        QMetaObject::invokeMethod(item(QStringLiteral("avatarRow")), "tapped");
        test::spin(300ms);
        for (QObject *sheet : view->rootObject()->findChildren<QObject *>(QStringLiteral("avatarSheet"))) {
            if (!sheet->property("opened").toBool())
                continue; // one that is closing
            // The entry is known by its translated text, taken from t() at that moment, so the
            // search works in whichever language is set.
            for (QQuickItem *entry : sheet->property("contentItem").value<QQuickItem *>()->childItems())
                if (entry->property("text").toString() == t().settings.avatar_use_emoji)
                    QMetaObject::invokeMethod(entry, "tapped");
        }
    });
    // The list is at its end before the row is looked up, so the dialog is drawn over the bottom
    // of the page.
    scrollToEnd();
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("reset-tls-dialog"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("resetTlsRow")), "tapped"); });
}

// "Choose image" asks the host's picker for one image under the table's filter label, and the picture chosen
// becomes the avatar. The filter offers only what the avatar is taken from: a small picture of every offered
// pattern becomes the avatar (tests/support/image_samples holds one for each format the builds read).
TEST_F(SettingsPageTest, ChoosingAnImageGoesThroughTheHostsPicker)
{
    test::FakePickerChannel picker;
    // The page finds the host's picker through an engine property named by this prefix and the
    // plugin's name, so the fake has to be in place before "Choose image" is tapped.
    view->engine()->setProperty(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_PICKER_PLUGIN_NAME,
                                QVariant::fromValue<QObject *>(&picker));
    const QDir samples(QStringLiteral(TEMBREL_IMAGE_SAMPLES));
    // Drops the asterisk of a pattern and keeps its extension: "*.png" becomes "sample.png" in the
    // samples folder.
    const auto sampleOf = [&](const QString &pattern) {
        return samples.filePath(QStringLiteral("sample") + pattern.mid(1));
    };

    QMetaObject::invokeMethod(item(QStringLiteral("avatarRow")), "tapped");
    QQuickItem *choose = nullptr;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // Searched again on each turn of the wait, because the entry counts only once its
            // sheet has finished opening.
            for (QObject *sheet : view->rootObject()->findChildren<QObject *>(QStringLiteral("avatarSheet")))
                for (QQuickItem *entry : sheet->property("contentItem").value<QQuickItem *>()->childItems())
                    if (sheet->property("opened").toBool() &&
                        entry->property("text").toString() == t().settings.avatar_choose_file)
                        choose = entry;
            return choose != nullptr;
        },
        2000));
    QMetaObject::invokeMethod(choose, "tapped");
    // One tap must make exactly one request, and the request must have arrived before its kind and
    // filter are read.
    ASSERT_TRUE(test::waitFor([&] { return picker.kinds.size() == 1; }, 2000));
    EXPECT_EQ(picker.kinds.front(), TEMBREL_PICK_IMAGE);
    EXPECT_EQ(picker.filters.front().first, t().common.picker_filter_images);
    const QStringList patterns = picker.filters.front().second;
    // These two also make sure that the list is not empty before its first pattern is used.
    ASSERT_TRUE(patterns.contains(QStringLiteral("*.png")));
    ASSERT_TRUE(patterns.contains(QStringLiteral("*.jpg")));

    SettingsDeviceSection *device = viewModel->device();
    // The device section reports a picture it cannot use through this signal, so any entry here
    // counts as a refusal.
    QSignalSpy refusals(device, &SettingsDeviceSection::snackBar);
    // The first pattern takes the whole way: the fake answers the request that the tap made, and
    // the answer has to end in an avatar.
    picker.answer(picker.lastRequest, {sampleOf(patterns.front())});
    EXPECT_TRUE(test::waitFor([&] { return device->hasAvatar(); }, 5000)) << patterns.front().toStdString();
    // The others as the picker's answer gives them.
    for (const QString &pattern : patterns.mid(1)) {
        SCOPED_TRACE(pattern.toStdString());
        ASSERT_TRUE(QFile::exists(sampleOf(pattern))) << "no sample in " << samples.path().toStdString();
        // Without this the avatar from the previous pattern would still be set, and the check
        // below would pass whatever became of the new picture.
        device->removeAvatar();
        ASSERT_TRUE(test::waitFor([&] { return !device->hasAvatar(); }, 5000));
        device->usePickedAvatar(QUrl::fromLocalFile(sampleOf(pattern)));
        // Waits for either outcome, so that a refused picture fails straight away with its message
        // instead of running out the five seconds.
        EXPECT_TRUE(test::waitFor([&] { return device->hasAvatar() || !refusals.isEmpty(); }, 5000));
        EXPECT_TRUE(device->hasAvatar());
        EXPECT_TRUE(refusals.isEmpty()) << refusals.value(0).value(0).toString().toStdString();
        // A refusal must not be charged to the next pattern as well.
        refusals.clear();
    }
}

TEST_F(SettingsPageTest, LanguageSheetChangesTheLanguage)
{
    QMetaObject::invokeMethod(item(QStringLiteral("languageRow")), "tapped");
    // Gives the sheet time to open before its entries are read.
    test::spin(300ms);
    QObject *sheet = view->rootObject()->findChild<QObject *>(QStringLiteral("languageSheet"));
    ASSERT_NE(sheet, nullptr);
    QQuickItem *english = nullptr;
    // Matched by a fixed string and not through t(), since the entry carries the language's own
    // name.
    for (QQuickItem *entry : sheet->property("contentItem").value<QQuickItem *>()->childItems())
        if (entry->property("text").toString() == QLatin1String("English"))
            english = entry;
    ASSERT_NE(english, nullptr);
    QMetaObject::invokeMethod(english, "tapped");
    ASSERT_TRUE(test::waitFor([&] { return viewModel->appearance()->languageIndex() == 1; }, 2000));
    // The locale belongs to the process and not to the fixture, so leaving it on English would
    // change the texts that later tests see.
    test::runTask(LocaleSettings::instance().setLocale(AppLocale::es));
}

// The settings' emoji sheet: circles of 56 holding emoji of 28, 12 apart; the current one ringed with 2 points and
// filled with 0xFF22D3EE at 25 %, the others on the theme's surface.
TEST_F(SettingsPageTest, EmojiSheetGeometryAndTheCurrentEmoji)
{
    // The rocket is one of the sheet's choices, so exactly one circle has to come out as current.
    test::runTask(container->notifier(localDeviceInfoProvider)->setEmoji(QStringLiteral("🚀")));
    QMetaObject::invokeMethod(item(QStringLiteral("avatarRow")), "tapped");
    test::spin(300ms);
    QObject *avatarSheet = view->rootObject()->findChild<QObject *>(QStringLiteral("avatarSheet"));
    ASSERT_NE(avatarSheet, nullptr);
    QQuickItem *useEmoji = nullptr;
    for (QQuickItem *entry : avatarSheet->property("contentItem").value<QQuickItem *>()->childItems())
        if (entry->property("text").toString() == t().settings.avatar_use_emoji)
            useEmoji = entry;
    ASSERT_NE(useEmoji, nullptr);
    QMetaObject::invokeMethod(useEmoji, "tapped");
    // The measurements below need the sheet at rest, with its circles laid out.
    test::spin(400ms);
    QObject *sheet = view->rootObject()->findChild<QObject *>(QStringLiteral("emojiSheet"));
    ASSERT_NE(sheet, nullptr);
    const QList<QQuickItem *> circles =
        test::QmlScene::findItems(sheet->property("contentItem").value<QQuickItem *>(), QStringLiteral("emojiChoice"));
    ASSERT_EQ(circles.size(), 12);
    const QColor cyan(0x22, 0xD3, 0xEE);
    int current = 0;
    for (QQuickItem *circle : circles) {
        SCOPED_TRACE(circle->property("modelData").toString().toStdString());
        EXPECT_EQ(circle->width(), 56);
        EXPECT_EQ(circle->height(), 56);
        QQuickItem *glyph = circle->childItems().value(0);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), 28);
        // rgb() leaves the alpha out, so the tint and its strength are checked separately.
        const QColor fill = circle->property("color").value<QColor>();
        const int border = circle->property("border").value<QObject *>()->property("width").toInt();
        if (circle->property("modelData").toString() == QStringLiteral("🚀")) {
            ++current;
            EXPECT_EQ(border, 2);
            EXPECT_EQ(circle->property("border").value<QObject *>()->property("color").value<QColor>(), cyan);
            EXPECT_EQ(fill.rgb(), cyan.rgb());
            // The tolerance allows for an alpha rounded to a colour step, such as 64/255, which is
            // 0.251.
            EXPECT_NEAR(fill.alphaF(), 0.25, 0.01);
        } else {
            EXPECT_EQ(border, 0);
            EXPECT_NE(fill.rgb(), cyan.rgb());
        }
    }
    // Guards against the ring going missing and against a second one, neither of which the
    // branches above would notice.
    EXPECT_EQ(current, 1);
    // 12 apart, along a row and from one row to the next.
    const QPointF first = circles[0]->mapToScene(QPointF());
    // Measured between left edges, so the distance is one circle and one gap: 56 + 12 = 68.
    EXPECT_EQ(circles[1]->mapToScene(QPointF()).x() - first.x(), 56 + 12);
    // The first circle that lies lower than the first one begins the second row; the search stops
    // there, because later rows are further away.
    for (QQuickItem *circle : circles)
        if (circle->mapToScene(QPointF()).y() > first.y()) {
            EXPECT_EQ(circle->mapToScene(QPointF()).y() - first.y(), 56 + 12);
            break;
        }
}

TEST_F(SettingsPageTest, RowsOpenTheirPages)
{
    for (const auto &[row, path] :
         {std::pair{"licensesRow", routePaths::licences}, std::pair{"trustedRow", routePaths::trustedDevices}}) {
        QMetaObject::invokeMethod(item(QString::fromLatin1(row)), "tapped");
        EXPECT_TRUE(test::waitFor([&] { return router->currentPath() == path; }, 2000)) << row;
        // Back to the settings, so that the second row starts from the same place as the first.
        router->pop();
    }
}

struct LicencesPageTest : PageFixture
{
    std::unique_ptr<LicencesViewModel> viewModel;

    void SetUp() override
    {
        PageFixture::SetUp();
        // What the entry point registers at start, once per test process.
        static const bool registered = [] {
            // The registry is shared by the whole process, so adding the notes in each SetUp()
            // would list them again for every test.
            for (LicenceEntry &entry : bundledFontLicences())
                LicenceRegistry::instance().add(std::move(entry));
            return true;
        }();
        (void)registered;
        // Pushed on top of the settings so that the page's back button has a page to return to.
        router->push(routePaths::licences);
        viewModel = std::make_unique<LicencesViewModel>(context(routePaths::licences));
        show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Settings/LicencesPage.qml")), viewModel.get());
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        viewModel.reset();
    }
    QList<QQuickItem *> rows() const
    {
        return test::QmlScene::findItems(view->contentItem(), QStringLiteral("licenceRow"));
    }
};

TEST_F(LicencesPageTest, ListsFontsAndLibrariesAndOpensTheirTexts)
{
    QStringList names;
    for (QQuickItem *row : rows())
        names << row->property("title").toString();
    // Ends the test before first() could be called on an empty list.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.first(), QStringLiteral("Inter, JetBrains Mono, Allura (fonts)"))
        << "the registered notes come first";
    for (const char *library :
         {"Qt 6", "OpenSSL 3", "QCoro", "libcurl", "Boost.Beast", "nlohmann json", "libarchive", "QtKeychain"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(library))) << library;
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("licences"));

    // Every note carries its licence's own text, not only its name.
    const struct
    {
        const char *licence;
        const char *phrase;
    } texts[] = {{"OFL-1.1", "SIL OPEN FONT LICENSE Version 1.1"},
                 {"Apache-2.0", "Apache License"},
                 {"LGPL-3.0", "GNU LESSER GENERAL PUBLIC LICENSE"},
                 {"MIT", "Permission is hereby granted"},
                 {"curl", "Permission to use, copy, modify, and distribute"},
                 {"BSL-1.0", "Boost Software License - Version 1.0"},
                 {"BSD-2-Clause", "Redistribution and use in source and binary forms"},
                 {"X11", "Permission is hereby granted"}};
    const QList<QQuickItem *> shown = rows();
    // Opens each row in turn; the opened index has to equal the row's position, which ties the
    // rows on screen to the view model's entries.
    for (int i = 0; i < shown.size(); ++i) {
        QMetaObject::invokeMethod(shown[i], "tapped");
        ASSERT_EQ(viewModel->openedIndex(), i);
        const QString licence = shown[i]->property("value").toString();
        // A licence that the table does not know fails the test, so a library that brings a new
        // licence needs a phrase in the table.
        bool known = false;
        for (const auto &text : texts) {
            if (licence == QLatin1String(text.licence)) {
                known = true;
                EXPECT_TRUE(viewModel->openedText().contains(QLatin1String(text.phrase)))
                    << shown[i]->property("title").toString().toStdString();
            }
        }
        EXPECT_TRUE(known) << licence.toStdString();
        // The fonts' note comes first and is the only one with an introduction of its own.
        if (i == 0) {
            EXPECT_TRUE(viewModel->openedText().startsWith(QStringLiteral("These fonts ship with the application under "
                                                                          "the SIL Open Font License, Version 1.1")))
                << "the fonts' note opens with its short paragraph";
            EXPECT_TRUE(viewModel->openedText().contains(QStringLiteral("https://openfontlicense.org/")));
        }
        // Closes the text, so that the next tap starts from the list again.
        viewModel->leave();
    }

    QQuickItem *reader = item(QStringLiteral("licenceText"));
    // Finds the row by title, so the checks on the Qt text do not depend on its place in the list.
    auto openQt = [&] {
        for (QQuickItem *row : rows())
            if (row->property("title").toString() == QLatin1String("Qt 6"))
                QMetaObject::invokeMethod(row, "tapped");
    };
    openQt();
    ASSERT_TRUE(test::waitFor([&] { return reader->isVisible(); }, 2000));
    EXPECT_FALSE(item(QStringLiteral("licenceList"))->isVisible());
    EXPECT_TRUE(viewModel->openedText().contains(QLatin1String("GNU GENERAL PUBLIC LICENSE")))
        << "the lesser licence comes with the licence it adds to";
    EXPECT_TRUE(viewModel->openedText().contains(QLatin1String("version 3 of the GNU Lesser General Public License")))
        << "the file's hard-wrapped lines are joined for the page to wrap";
    EXPECT_TRUE(viewModel->openedText().contains(QLatin1String("  0. Additional Definitions.\n")))
        << "headings keep their lines";
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("licence-text"));
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());

    // Back: from the text to the list, from the list to the settings.
    QQuickItem *back = item(QStringLiteral("backButton"));
    QMetaObject::invokeMethod(back, "clicked");
    ASSERT_TRUE(test::waitFor([&] { return item(QStringLiteral("licenceList"))->isVisible(); }, 2000));
    // The text is a state of this page and not a route of its own, so the first press of back
    // leaves the path unchanged.
    EXPECT_EQ(router->currentPath(), routePaths::licences);
    QMetaObject::invokeMethod(back, "clicked");
    ASSERT_TRUE(test::waitFor([&] { return router->currentPath() == routePaths::settings; }, 2000));
}

TEST_F(TrustedDevicesPageTest, ListRevokeDialogAndEmptyState)
{
    // Nothing has been trusted yet in the fresh home, so the page starts empty.
    ASSERT_TRUE(item(QStringLiteral("emptyState"))->isVisible());
    test::screenshots(*view, QStringLiteral("trusted"), QStringLiteral("empty"));

    auto trusted = container->notifier(trustedDevicesProvider);
    test::runTask(trusted->trust(QStringLiteral("Pixel de Ana"), QStringLiteral("Pixel 8 Pro"),
                                 QStringLiteral("mobile"), QStringLiteral("a1b2c3d4e5f60718293a")));
    // The second device has an empty name and no model, so the list is also drawn for an entry
    // that lacks both.
    test::runTask(trusted->trust(QString(), std::nullopt, QStringLiteral("desktop"), QStringLiteral("fff")));
    ASSERT_TRUE(test::waitFor([&] { return viewModel->screen()->devices()->rowCount() == 2; }, 2000));
    test::spin(100ms);
    EXPECT_FALSE(item(QStringLiteral("emptyState"))->isVisible());
    test::screenshots(*view, QStringLiteral("trusted"), QStringLiteral("list"));

    // Created before the dialog is first opened, so that a notice sent by merely closing it would
    // be caught.
    test::NoticeRecorder snacks(container->read(noticeBoardProvider));
    // Two rows carry a button of this name and item() takes the first, so the test does not assume
    // which device that is.
    auto openDialog = [&] { QMetaObject::invokeMethod(item(QStringLiteral("revokeButton")), "clicked"); };
    test::screenshots(*view, QStringLiteral("trusted"), QStringLiteral("revoke-dialog"), openDialog);
    EXPECT_TRUE(snacks.snackBars.isEmpty()) << "closing the dialog revokes nothing";

    openDialog();
    test::spin(200ms);
    QObject *dialog = view->rootObject()->findChild<QObject *>(QStringLiteral("revokeDialog"));
    ASSERT_NE(dialog, nullptr);
    // Read from the dialog while it is open: it tells which device is about to go, and the snack
    // bar has to name the same one.
    const QString alias = dialog->property("alias").toString();
    QQuickItem *confirm = nullptr;
    // Looks through all levels below the content item, since the button need not be a direct
    // child.
    for (QQuickItem *candidate : dialog->property("contentItem").value<QQuickItem *>()->findChildren<QQuickItem *>())
        if (candidate->objectName() == QLatin1String("revokeConfirm"))
            confirm = candidate;
    ASSERT_NE(confirm, nullptr);
    QMetaObject::invokeMethod(confirm, "clicked");
    ASSERT_TRUE(test::waitFor([&] { return viewModel->screen()->devices()->rowCount() == 1; }, 2000));
    // The row's removal and the notice are separate events, so each has its own wait.
    ASSERT_TRUE(test::waitFor([&] { return snacks.snackBars.size() == 1; }, 2000));
    EXPECT_EQ(snacks.snackBars[0], t().trusted_devices.revoked_snackbar(alias));
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());
}

TEST_F(PageFixture, OnboardingSlidesAndFinish)
{
    OnboardingViewModel viewModel(context(routePaths::onboarding));
    show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")), &viewModel);
    QQuickItem *slides = item(QStringLiteral("slides"));
    ASSERT_NE(slides, nullptr);
    // The last argument names the texts that belong to this slide, taken from the translations it
    // is handed, so it holds for any language.
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide1"), {}, [](const Translations &texts) {
        return QStringList{texts.onboarding.slide1_title, texts.onboarding.slide1_subtitle,
                           texts.onboarding.get_started};
    });
    // The same button serves all the slides: on the first two it moves on, and on the third it
    // finishes.
    QMetaObject::invokeMethod(item(QStringLiteral("mainButton")), "clicked");
    ASSERT_TRUE(test::waitFor([&] { return slides->property("currentIndex").toInt() == 1; }, 2000));
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide2"), {}, [](const Translations &texts) {
        return QStringList{texts.onboarding.slide2_title, texts.onboarding.slide2_subtitle,
                           texts.onboarding.get_started};
    });
    QMetaObject::invokeMethod(item(QStringLiteral("mainButton")), "clicked");
    ASSERT_TRUE(test::waitFor([&] { return slides->property("currentIndex").toInt() == 2; }, 2000));
    // A colour is chosen so that the stored tag at the end can be told from one that was there
    // already.
    viewModel.screen()->chooseColor(QColor(0x10B981));
    test::spin(400ms);
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide3"), {}, [](const Translations &texts) {
        // The skip label is drawn in capitals, so the translation is turned to upper case before
        // it is compared.
        return QStringList{texts.onboarding.slide3_title, texts.onboarding.finish_setup,
                           texts.onboarding.skip.toUpper()};
    });
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());

    QQuickItem *name = item(QStringLiteral("nameField"));
    name->forceActiveFocus();
    // The field already holds the alias from SetUp() and typing adds to its end, hence "Portátil
    // de Sara" followed by "Mesa".
    for (const char key : {'M', 'e', 's', 'a'})
        QTest::keyClick(view.get(), key);
    EXPECT_EQ(viewModel.screen()->alias(), QStringLiteral("Portátil de SaraMesa"));
    QMetaObject::invokeMethod(item(QStringLiteral("mainButton")), "clicked");
    // Arriving home marks the end of the finish, so the identity is read only after it.
    ASSERT_TRUE(test::waitFor([&] { return router->currentPath() == routePaths::home; }, 5000));
    EXPECT_EQ(identityLoaded().alias, QStringLiteral("Portátil de SaraMesa"));
    EXPECT_EQ(identityLoaded().colorTag, QStringLiteral("10B981"));
    // The view model is a local of this test and goes before TearDown() runs, so the page is taken
    // down here first.
    view.reset();
}

// The slides as drawn: the devices of the first, the ring and badge of the second, the skip button's label, the
// full-width main button with its forward arrow, and the move to the next slide (300 ms, ease-out cubic).
TEST_F(PageFixture, OnboardingDrawsItsSlidesAndMovesThemOnACubicCurve)
{
    OnboardingViewModel viewModel(context(routePaths::onboarding));
    show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")), &viewModel);
    QQuickItem *slides = item(QStringLiteral("slides"));
    ASSERT_NE(slides, nullptr);
    EXPECT_EQ(test::QmlScene::findItems(view->contentItem(), QStringLiteral("artDevice")).size(), 3);
    QQuickItem *ring = item(QStringLiteral("artRing"));
    QQuickItem *badge = item(QStringLiteral("artBadge"));
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(ring->width(), 160);
    // A radius of half the width, 80 of 160, makes the ring a circle.
    EXPECT_EQ(ring->property("radius").toReal(), 80);
    EXPECT_LT(badge->width(), ring->width() / 2);
    EXPECT_EQ(badge->property("radius").toReal(), badge->width() / 2) << "round";

    const QFont skip = item(QStringLiteral("skipLabel"))->property("font").value<QFont>();
    EXPECT_EQ(skip.pixelSize(), 11);
    EXPECT_EQ(skip.weight(), QFont::Bold);
    EXPECT_EQ(skip.letterSpacing(), 1.5);
    QQuickItem *main = item(QStringLiteral("mainButton"));
    EXPECT_EQ(main->property("iconGlyph").toString(), QStringLiteral("\ue5c8")) << "a forward arrow";
    view->resize(1200, 800);
    // The layout follows the resize on the event loop, so it needs a moment before the width is
    // read.
    test::spin(50ms);
    // The button takes the window's width less 48 for both margins together: 1152 of 1200.
    EXPECT_EQ(main->width(), 1200 - 48) << "full width";

    QQuickItem *content = slides->property("contentItem").value<QQuickItem *>();
    const qreal width = slides->width();
    // Created just before the click, so that the slide's move advances only by the steps given
    // here and not with real time.
    test::ManualAnimationClock clock;
    QMetaObject::invokeMethod(main, "clicked");
    // Half of the 300 ms. The curve gives 1 - (1 - 0.5)^3 = 0.875, so a slide 1200 wide has moved
    // 1050; a linear move would be at 600.
    clock.step(150);
    // An ease-out cubic is seven eighths of the way at half its time.
    EXPECT_NEAR(content->property("contentX").toReal() - content->property("originX").toReal(), 0.875 * width,
                0.01 * width);
    // Brings the total to 310 ms, just past the end of the move, so the position must be final.
    clock.step(160);
    test::spin(20ms);
    EXPECT_EQ(slides->property("currentIndex").toInt(), 1);
    // The view may shift its origin, so the distance moved is contentX less originX and not
    // contentX alone.
    EXPECT_NEAR(content->property("contentX").toReal() - content->property("originX").toReal(), width, 0.5);
    view.reset();
}

// The first slide's circle is 280 wherever the slide has room for it beside its title and text (a tall window
// and the default 1280 × 720); on a shorter window it takes all the room they leave, so the slide is filled top to
// bottom and nothing overlaps.
TEST_F(PageFixture, OnboardingFirstCircleIs280WhereItFitsAndTheRoomLeftWhereNot)
{
    OnboardingViewModel viewModel(context(routePaths::onboarding));
    show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")), &viewModel);
    QQuickItem *art = item(QStringLiteral("devicesArt"));
    ASSERT_NE(art, nullptr);
    QQuickItem *column = art->parentItem()->parentItem(); // the art's holder, in the slide's column
    QQuickItem *slide = column->parentItem();
    // Each size goes with whether the full circle fits: at heights of 1000 and 720 it must be
    // exactly 280, at 520 it must be smaller.
    for (const auto &[size, fits] :
         {std::pair{QSize(1280, 1000), true}, std::pair{QSize(1280, 720), true}, std::pair{QSize(1280, 520), false}}) {
        SCOPED_TRACE(size.height());
        view->resize(size);
        // In each language, as its texts take their own room.
        const auto measure = [&, fits = fits] {
            test::spin(50ms);
            // The column's rectangle in the slide's own coordinates: a negative top or a bottom
            // beyond the slide's height would mean that it runs over its neighbours. Half a pixel
            // is allowed for rounding.
            const QRectF drawn = column->mapRectToItem(slide, QRectF(0, 0, column->width(), column->height()));
            EXPECT_GE(drawn.top(), -0.5) << "below the word mark";
            EXPECT_LE(drawn.bottom(), slide->height() + 0.5) << "above the footer";
            if (fits) {
                EXPECT_EQ(art->width(), 280);
            } else {
                EXPECT_LT(art->width(), 280);
                // A circle that was merely smaller would pass the line above; filling the slide's
                // height shows that no room was given away.
                EXPECT_NEAR(drawn.height(), slide->height(), 0.5) << "the largest circle the slide has room for";
            }
            EXPECT_EQ(art->height(), art->width());
            EXPECT_EQ(art->property("radius").toReal(), art->width() / 2);
        };
        test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide1-%1").arg(size.height()), measure);
    }
}

// A finish shows that it is under way until the flag is stored; a flag that cannot be stored says why, and the
// buttons come back for another try.
struct OnboardingFinishTest : PageFixture
{
    // Holds every flag write open until the test completes or fails it, so the busy state lasts as
    // long as the test wants to look at it.
    Completer<> write;
    int writes = 0;

    void SetUp() override
    {
        // Skips the SetUp() of PageFixture, which would build the container without the setter
        // that is replaced here.
        ScreenFixture::SetUp();
        test::prepareWidgets();
        makeContainer(QStringLiteral("192.168.1.20"), {onboardingCompleteSetterProvider.overrideWithValue(
                                                          OnboardingCompleteSetter([this](bool) -> QCoro::Task<> {
                                                              // Counted before the wait, so a count of 1 means
                                                              // that the write has begun and is still pending.
                                                              ++writes;
                                                              co_await write.future();
                                                          }))});
        identityLoaded();
    }
};

TEST_F(OnboardingFinishTest, BusyWhileFinishingAndAFailedFlagWriteIsShown)
{
    OnboardingViewModel viewModel(context(routePaths::onboarding));
    show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")), &viewModel);
    QQuickItem *busy = item(QStringLiteral("finishBusy"));
    QQuickItem *skip = item(QStringLiteral("skipButton"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisible());
    QMetaObject::invokeMethod(skip, "clicked");
    // The flag is stored at the end of a finish, so its write is waited for before the busy state
    // is checked.
    ASSERT_TRUE(test::waitFor([&] { return writes == 1; }));
    EXPECT_TRUE(busy->isVisible()) << "busy while the flag is being stored";
    EXPECT_FALSE(skip->isEnabled());
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("finishing"));

    // Ends the pending write with an error, whose text must reach the user through the snack bar.
    write.fail(std::runtime_error("disk full"));
    QQuickItem *snackBar = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        // Looked up on each turn, because the message item may not exist until the notice is
        // shown.
        snackBar = test::QmlScene::findItems(view->contentItem(), QStringLiteral("snackBarMessage")).value(0);
        return snackBar != nullptr && snackBar->isVisible();
    }));
    // The exception's text is wrapped in the translated message for unknown errors and not shown
    // bare.
    EXPECT_EQ(snackBar->property("text").toString(), t().common.error_unknown(QStringLiteral("disk full")));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(skip->isEnabled()) << "the user can try again";
    EXPECT_NE(router->currentPath(), routePaths::home) << "not gone home";
}

// The set-up slide's emoji picker, opened from the avatar, driven through its chips, tones and cells.
struct OnboardingPickerTest : PageFixture
{
    std::unique_ptr<OnboardingViewModel> viewModel;

    void SetUp() override
    {
        PageFixture::SetUp();
        viewModel = std::make_unique<OnboardingViewModel>(context(routePaths::onboarding));
        show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")), viewModel.get());
        // Goes straight to the third slide, index 2, instead of clicking through the first two;
        // the pause lets the move end.
        item(QStringLiteral("slides"))->setProperty("currentIndex", 2);
        test::spin(400ms);
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        viewModel.reset();
    }
    void click(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        // A real click at the target's centre, in window coordinates, so the target has to be in
        // view and not covered by something else. The other tests mostly emit the signal directly,
        // which needs neither.
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Opens the picker as a user does, by clicking the avatar, and gives null if no sheet
    // appeared.
    QObject *openSheet()
    {
        click(item(QStringLiteral("setupAvatar")));
        test::spin(300ms);
        return view->rootObject()->findChild<QObject *>(QStringLiteral("emojiPickerSheet"));
    }
    static QQuickItem *content(QObject *sheet) { return sheet->property("contentItem").value<QQuickItem *>(); }
    // The sheet carries its own picker model, so a sheet opened anew has a category and a tone of
    // its own.
    static EmojiPickerModel *picker(QObject *sheet) { return sheet->property("picker").value<EmojiPickerModel *>(); }
    static QQuickItem *within(QObject *sheet, const QString &name)
    {
        return test::QmlScene::findItems(content(sheet), name).value(0);
    }
    // Compares the text that the cell carries, tone included, so with a tone set the plain emoji
    // is not found. Gives null if no such cell exists at the moment.
    static QQuickItem *cell(QObject *sheet, const QString &emoji)
    {
        for (QQuickItem *candidate : test::QmlScene::findItems(content(sheet), QStringLiteral("emojiCell")))
            if (candidate->property("modelData").toString() == emoji)
                return candidate;
        return nullptr;
    }
    static void chooseCategory(QObject *sheet, const QString &id)
    {
        QQuickItem *chips = within(sheet, QStringLiteral("categoryChips"));
        // Scrolls the chips first, as a list may not have created those out of view. "all" is the
        // first chip and "human" the last; "tech" is looked up from the end too.
        QMetaObject::invokeMethod(chips, id == QLatin1String("all") ? "positionViewAtBeginning" : "positionViewAtEnd");
        test::spin(50ms);
        QQuickItem *chip = within(sheet, QStringLiteral("chip_") + id);
        ASSERT_NE(chip, nullptr) << id.toStdString();
        QMetaObject::invokeMethod(chip, "tapped");
        test::spin(100ms);
    }
};

TEST_F(OnboardingPickerTest, ToneStaysAcrossCategoriesAndTheTonedChoiceIsStoredAndHighlighted)
{
    const QString thumbsUp = QStringLiteral("\U0001F44D");
    const QString mediumTone = QStringLiteral("\U0001F3FD");

    // A choice closes and destroys the sheet, and the QPointer then turns null by itself, which is
    // what the test waits for below.
    QPointer<QObject> sheet = openSheet();
    ASSERT_NE(sheet, nullptr) << "the avatar opens the picker";
    EXPECT_EQ(picker(sheet)->category(), QStringLiteral("all"));
    EXPECT_FALSE(within(sheet, QStringLiteral("toneRow"))->isVisible());
    EXPECT_TRUE(cell(sheet, QStringLiteral("\U0001F4BB"))->property("current").toBool()) << "the slide's emoji";

    chooseCategory(sheet, QStringLiteral("human"));
    ASSERT_TRUE(within(sheet, QStringLiteral("toneRow"))->isVisible());
    // Stands for the medium tone, as the next line checks against the model.
    click(within(sheet, QStringLiteral("tone3")));
    ASSERT_EQ(picker(sheet)->tone(), mediumTone);
    QQuickItem *toneLine = within(sheet, QStringLiteral("toneLine"));
    EXPECT_TRUE(toneLine->isVisible());
    EXPECT_EQ(toneLine->property("text").toString(), t().onboarding.tone_applied(t().onboarding.skin_tone.medium));
    EXPECT_EQ(unnamedControls(content(sheet)), QStringList());

    chooseCategory(sheet, QStringLiteral("tech"));
    EXPECT_EQ(picker(sheet)->tone(), mediumTone);
    // The row of tones belongs to the human category, but the line that names the applied tone
    // stays wherever the tone is in force.
    EXPECT_FALSE(within(sheet, QStringLiteral("toneRow"))->isVisible());
    EXPECT_TRUE(toneLine->isVisible());
    EXPECT_NE(cell(sheet, QStringLiteral("\U0001F4BB") + mediumTone), nullptr) << "the tech emoji in their toned form";

    chooseCategory(sheet, QStringLiteral("human"));
    click(cell(sheet, thumbsUp + mediumTone));
    ASSERT_TRUE(test::waitFor([&] { return sheet.isNull(); }, 2000)) << "a choice closes the sheet";
    // The slide takes the emoji with its tone, as the cell showed it.
    EXPECT_EQ(viewModel->screen()->selectedEmoji(), thumbsUp + mediumTone);

    // A new opening starts over, and finds the toned choice in the untoned grid.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(picker(sheet)->category(), QStringLiteral("all"));
    EXPECT_EQ(picker(sheet)->tone(), QString());
    // Collected while "all" is still shown. The grid may not have created the thumb's cell so far
    // down, so an empty list is accepted further on, but a highlight on any other emoji is not.
    QStringList highlighted;
    for (QQuickItem *shown : test::QmlScene::findItems(content(sheet), QStringLiteral("emojiCell")))
        if (shown->property("current").toBool())
            highlighted << shown->property("modelData").toString();
    chooseCategory(sheet, QStringLiteral("human"));
    EXPECT_TRUE(cell(sheet, thumbsUp)->property("current").toBool());
    EXPECT_TRUE(highlighted.isEmpty() || highlighted == QStringList{thumbsUp}) << highlighted.join(u' ').toStdString();
    // The sheet is closed again without a choice, so the earlier one has to stand.
    test::closePopups(*view);

    // Skipping stores what the slide shows just as the main button does, so the toned emoji has to
    // be in the identity afterwards.
    QMetaObject::invokeMethod(item(QStringLiteral("skipButton")), "clicked");
    ASSERT_TRUE(test::waitFor([&] { return router->currentPath() == routePaths::home; }, 5000));
    EXPECT_EQ(identityLoaded().emoji, thumbsUp + mediumTone);
}

TEST_F(OnboardingPickerTest, Screenshots)
{
    // Selects the swatch that is pictured below; the pause lets its change of look finish.
    viewModel->screen()->chooseColor(QColor(0xEF4444));
    test::spin(400ms);
    // The selected swatch and its glow, enlarged.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/onboarding");
    for (const auto &[variant, theme] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
        test::setThemeVariant(*view->engine(), variant);
        test::spin(300ms);
        QQuickItem *swatch = item(QStringLiteral("setupSwatch3"));
        // The glow reaches beyond the swatch, so 40 are added at each side and 30 above and below:
        // a swatch 40 wide gives a cut 120 wide, saved at 480.
        const QRectF around = swatch->mapRectToScene(QRectF(-40, -30, swatch->width() + 80, swatch->height() + 60));
        const QImage shot = view->grabWindow().copy(around.toRect()).scaled(around.size().toSize() * 4);
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/swatch-glow-%1.png").arg(QLatin1String(theme))));
    }
    // Back to the light theme, so that the pictures below do not start from the dark one.
    test::setThemeVariant(*view->engine(), 0);

    test::screenshots(
        *view, QStringLiteral("onboarding"), QStringLiteral("emoji-all"), [&] { openSheet(); },
        [](const Translations &texts) {
            return QStringList{texts.settings.choose_avatar_sheet, texts.onboarding.emoji.category_all,
                               QStringLiteral("\U0001F4BB"), QStringLiteral("\U0001F680")};
        });
    test::screenshots(
        *view, QStringLiteral("onboarding"), QStringLiteral("emoji-human-tone"),
        [&] {
            QObject *sheet = openSheet();
            ASSERT_NE(sheet, nullptr);
            chooseCategory(sheet, QStringLiteral("human"));
            // The second tone is medium light, U+1F3FC, so the expected texts name that tone and
            // the thumb followed by that modifier.
            click(within(sheet, QStringLiteral("tone2")));
        },
        [](const Translations &texts) {
            return QStringList{texts.onboarding.skin_tone.label,
                               texts.onboarding.tone_applied(texts.onboarding.skin_tone.medium_light),
                               QStringLiteral("\U0001F44D\U0001F3FC")};
        });
}

} // namespace
} // namespace tembrel
