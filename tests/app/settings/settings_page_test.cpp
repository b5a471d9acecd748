#include "core/routing/app_router.h"
#include "core/routing/route_table.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "features/onboarding/onboarding_screen_model.h"
#include "features/onboarding/onboarding_view_model.h"
#include "features/settings/settings_screen_model.h"
#include "features/settings/settings_view_model.h"
#include "features/settings/trusted_devices_view_model.h"
#include "i18n/translations.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/app/ui/page_shots.h"
#include "tests/app/ui/qml_scene.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tembrel_Features_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_OnboardingPlugin)

namespace tembrel {
namespace {

using namespace std::chrono_literals;

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Settings/SettingsPage.qml"));

// Every visible button-like control below `at` that has no accessible name.
QStringList unnamedControls(QQuickItem *at)
{
    QStringList unnamed;
    for (QQuickItem *child : at->childItems()) {
        if (!child->isVisible())
            continue;
        const int role = QQmlProperty::read(child, QStringLiteral("Accessible.role"), qmlContext(child)).toInt();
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
    std::shared_ptr<AppRouter> router =
        std::make_shared<AppRouter>([](const QString &) { return std::optional<QString>(); }, routePaths::settings);
    std::unique_ptr<QQuickView> view;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        test::prepareWidgets();
        makeContainer(QStringLiteral("192.168.1.20"));
        identityLoaded();
        test::runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Portátil de Sara")));
    }
    void TearDown() override
    {
        view.reset(); // the page goes before its view model, as the factory orders it
        ScreenFixture::TearDown();
    }
    PageContext context(const QString &path) { return {container.get(), router, Location::parse(path)}; }
    void show(const QUrl &url, QObject *viewModel)
    {
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(520, 900);
        QQmlComponent component(view->engine(), url);
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto *page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}}));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        view->setContent(url, nullptr, page);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QQuickItem *item(const QString &name) const
    {
        return test::QmlScene::findItems(view->contentItem(), name).value(0);
    }
};

struct SettingsPageTest : PageFixture
{
    std::unique_ptr<SettingsViewModel> viewModel;
    SettingsScreenModel *screen = nullptr;

    void SetUp() override
    {
        PageFixture::SetUp();
        viewModel = std::make_unique<SettingsViewModel>(context(routePaths::settings));
        screen = viewModel->screen();
        show(kPage, viewModel.get());
    }
    void TearDown() override
    {
        PageFixture::TearDown();
        viewModel.reset();
    }
    void scrollToEnd()
    {
        QQuickItem *list = item(QStringLiteral("settingsList"));
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    }
};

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
    QQuickItem *pinRow = item(QStringLiteral("pinRow"));
    QQuickItem *urlRow = item(QStringLiteral("webReceiverUrlRow"));
    ASSERT_NE(pinRow, nullptr);
    ASSERT_NE(urlRow, nullptr);
    EXPECT_FALSE(pinRow->isVisible());
    EXPECT_FALSE(urlRow->isVisible());
    EXPECT_TRUE(item(QStringLiteral("colorTagRow"))->isVisible());

    screen->setRequirePin(true);
    screen->setWebReceiverEnabled(true);
    ASSERT_TRUE(test::waitFor([&] { return pinRow->isVisible() && urlRow->isVisible(); }, 2000));
    EXPECT_EQ(pinRow->property("value").toString(), t().settings.set_pin_none);
    EXPECT_EQ(urlRow->property("value").toString(), QStringLiteral("http://192.168.1.20:54317"));

    screen->submitPin(QStringLiteral("1234"));
    screen->setUseHttps(true);
    ASSERT_TRUE(test::waitFor([&] { return screen->useHttps() && screen->pinSet(); }, 2000));
    EXPECT_EQ(pinRow->property("value").toString(), QStringLiteral("••••"));
    EXPECT_EQ(urlRow->property("value").toString(), QStringLiteral("https://192.168.1.20:54317"));

    screen->setRequirePin(false);
    ASSERT_TRUE(test::waitFor([&] { return !pinRow->isVisible(); }, 2000));
}

TEST_F(SettingsPageTest, ScreenshotsAndNames)
{
    screen->setRequirePin(true);
    screen->setWebReceiverEnabled(true);
    ASSERT_TRUE(test::waitFor([&] { return screen->requirePin() && screen->webReceiverEnabled(); }, 2000));
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("top"));
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("bottom"), [&] { scrollToEnd(); });
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());

    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("language-sheet"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("languageRow")), "tapped"); });
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("avatar-sheet"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("avatarRow")), "tapped"); });
    test::screenshots(*view, QStringLiteral("settings"), QStringLiteral("alias-dialog"),
                      [&] { QMetaObject::invokeMethod(item(QStringLiteral("aliasRow")), "tapped"); });
}

TEST_F(SettingsPageTest, LanguageSheetChangesTheLanguage)
{
    QMetaObject::invokeMethod(item(QStringLiteral("languageRow")), "tapped");
    test::spin(300ms);
    QObject *sheet = view->rootObject()->findChild<QObject *>(QStringLiteral("languageSheet"));
    ASSERT_NE(sheet, nullptr);
    QQuickItem *english = nullptr;
    for (QQuickItem *entry : sheet->property("contentItem").value<QQuickItem *>()->childItems())
        if (entry->property("text").toString() == QLatin1String("English"))
            english = entry;
    ASSERT_NE(english, nullptr);
    QMetaObject::invokeMethod(english, "tapped");
    ASSERT_TRUE(test::waitFor([&] { return screen->languageIndex() == 1; }, 2000));
    test::runTask(LocaleSettings::instance().setLocale(AppLocale::es));
}

TEST_F(TrustedDevicesPageTest, ListRevokeDialogAndEmptyState)
{
    ASSERT_TRUE(item(QStringLiteral("emptyState"))->isVisible());
    test::screenshots(*view, QStringLiteral("trusted"), QStringLiteral("empty"));

    auto trusted = container->notifier(trustedDevicesProvider);
    test::runTask(trusted->trust(QStringLiteral("Pixel de Ana"), QStringLiteral("Pixel 8 Pro"),
                                 QStringLiteral("mobile"), QStringLiteral("a1b2c3d4e5f60718293a")));
    test::runTask(trusted->trust(QString(), std::nullopt, QStringLiteral("desktop"), QStringLiteral("fff")));
    ASSERT_TRUE(test::waitFor([&] { return viewModel->screen()->devices()->rowCount() == 2; }, 2000));
    test::spin(100ms);
    EXPECT_FALSE(item(QStringLiteral("emptyState"))->isVisible());
    test::screenshots(*view, QStringLiteral("trusted"), QStringLiteral("list"));

    QSignalSpy snacks(viewModel.get(), &PageViewModel::snackBarRequested);
    auto openDialog = [&] { QMetaObject::invokeMethod(item(QStringLiteral("revokeButton")), "clicked"); };
    test::screenshots(*view, QStringLiteral("trusted"), QStringLiteral("revoke-dialog"), openDialog);
    EXPECT_EQ(snacks.count(), 0) << "closing the dialog revokes nothing";

    openDialog();
    test::spin(200ms);
    QObject *dialog = view->rootObject()->findChild<QObject *>(QStringLiteral("revokeDialog"));
    ASSERT_NE(dialog, nullptr);
    const QString alias = dialog->property("alias").toString();
    QQuickItem *confirm = nullptr;
    for (QQuickItem *candidate : dialog->property("contentItem").value<QQuickItem *>()->findChildren<QQuickItem *>())
        if (candidate->objectName() == QLatin1String("revokeConfirm"))
            confirm = candidate;
    ASSERT_NE(confirm, nullptr);
    QMetaObject::invokeMethod(confirm, "clicked");
    ASSERT_TRUE(test::waitFor([&] { return viewModel->screen()->devices()->rowCount() == 1; }, 2000));
    ASSERT_TRUE(test::waitFor([&] { return snacks.count() == 1; }, 2000));
    EXPECT_EQ(snacks[0][0].toString(), t().trusted_devices.revoked_snackbar(alias));
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());
}

TEST_F(PageFixture, OnboardingSlidesAndFinish)
{
    OnboardingViewModel viewModel(context(routePaths::onboarding));
    show(QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Onboarding/OnboardingPage.qml")), &viewModel);
    QQuickItem *slides = item(QStringLiteral("slides"));
    ASSERT_NE(slides, nullptr);
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide1"));
    QMetaObject::invokeMethod(item(QStringLiteral("mainButton")), "clicked");
    ASSERT_TRUE(test::waitFor([&] { return slides->property("currentIndex").toInt() == 1; }, 2000));
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide2"));
    QMetaObject::invokeMethod(item(QStringLiteral("mainButton")), "clicked");
    ASSERT_TRUE(test::waitFor([&] { return slides->property("currentIndex").toInt() == 2; }, 2000));
    viewModel.screen()->chooseColor(QColor(0x10B981));
    test::spin(400ms);
    test::screenshots(*view, QStringLiteral("onboarding"), QStringLiteral("slide3"));
    EXPECT_EQ(unnamedControls(view->contentItem()), QStringList());

    QQuickItem *name = item(QStringLiteral("nameField"));
    name->forceActiveFocus();
    for (const char key : {'M', 'e', 's', 'a'})
        QTest::keyClick(view.get(), key);
    EXPECT_EQ(viewModel.screen()->alias(), QStringLiteral("Portátil de SaraMesa"));
    QMetaObject::invokeMethod(item(QStringLiteral("mainButton")), "clicked");
    ASSERT_TRUE(test::waitFor([&] { return router->currentPath() == routePaths::home; }, 5000));
    EXPECT_EQ(identityLoaded().alias, QStringLiteral("Portátil de SaraMesa"));
    EXPECT_EQ(identityLoaded().colorTag, QStringLiteral("10B981"));
    view.reset();
}

} // namespace
} // namespace tembrel
