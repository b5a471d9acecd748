#include "core/routing/app_router.h"
#include "core/routing/route_table.h"
#include "features/settings/settings_screen_model.h"
#include "features/settings/settings_view_model.h"
#include "i18n/translations.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/app/ui/page_shots.h"
#include "tests/app/ui/qml_scene.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QtQml/QQmlEngineExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tembrel_Features_SettingsPlugin)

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

// The settings page in a window, built as the page factory builds it, over a real settings file.
struct SettingsPageTest : test::ScreenFixture
{
    std::shared_ptr<AppRouter> router =
        std::make_shared<AppRouter>([](const QString &) { return std::optional<QString>(); }, routePaths::settings);
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<SettingsViewModel> viewModel;
    SettingsScreenModel *screen = nullptr;

    void SetUp() override
    {
        ScreenFixture::SetUp();
        test::prepareWidgets();
        makeContainer(QStringLiteral("192.168.1.20"));
        identityLoaded();
        test::runTask(container->notifier(localDeviceInfoProvider)->setAlias(QStringLiteral("Portátil de Sara")));
        viewModel = std::make_unique<SettingsViewModel>(
            PageContext{container.get(), router, Location::parse(routePaths::settings)});
        screen = viewModel->screen();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(520, 900);
        QQmlComponent component(view->engine(), kPage);
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel.get())}}));
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        view->setContent(kPage, nullptr, page);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        viewModel.reset();
        ScreenFixture::TearDown();
    }

    QQuickItem *item(const QString &name) const
    {
        return test::QmlScene::findItems(view->contentItem(), name).value(0);
    }
    void scrollToEnd()
    {
        QQuickItem *list = item(QStringLiteral("settingsList"));
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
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

} // namespace
} // namespace tembrel
