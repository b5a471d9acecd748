/*
 * Puts the application's root view into a real window for the shell tests and gives them the means
 * to drive and inspect it. Both constructors gather provider overrides for a container, the
 * harness's own or the one of an AppRoot over a real engine, and then hand over to build, which
 * makes the view model and the QML item on top of it. Waiting goes through settleAt, which joins
 * the router's path, the stack views and the theme's colours into one condition. The destructor
 * takes the layers down from the top.
 */
#include "tests/app/shell/shell_harness.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/onboarding_flag.h"
#include "core/routing/router_provider.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "core/services/transfer/records/receive_session.h"
#include "core/theme/app_theme.h"
#include "core/utils/store_providers.h"
#include "platform/settings/settings_store.h"
#include "shell/screen_table.h"
#include "shell/shell_plugins.h"
#include "tests/app/core/engine/fake_discovery.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace tembrel::test {

namespace {

// The process's text tables, in Spanish until the test switches.
ProviderOverride spanishLocale()
{
    // The notifier works on the process-wide LocaleSettings, the same tables the tests read their
    // expected texts from.
    return localeProvider.overrideWith([](const Ref &ref) {
        return std::make_shared<LocaleNotifier>(ref.read(settingsStoreProvider), LocaleSettings::instance(),
                                                AppLocale::es);
    });
}

} // namespace

ShellHarness::ShellHarness(Start start, QSize size, QList<DiscoveredDevice> peers, std::vector<ProviderOverride> extra)
{
    std::vector<ProviderOverride> overrides{
        settingsStoreProvider.overrideWithValue(
            std::make_shared<SettingsStore>(m_home.filePath(QStringLiteral("settings.json")))),
        incomingTransferProvider.overrideWith([this](const Ref &) { return m_incoming.stream(); }),
        // Nothing on the machine's own network: the engine the screens reach listens on loopback only, discovery
        // runs on a fake transport and finds nobody, and the screens see the test's peers only.
        transferServerPortProvider.overrideWithValue(quint16(0)),
        transferServerAddressProvider.overrideWithValue(QHostAddress(QHostAddress::LocalHost)),
        discoveredDevicesProvider.overrideWithValue(std::move(peers)),
        routesProvider.overrideWithValue(shellRoutes()),
    };
    const std::vector<ProviderOverride> discovery = fakeDiscovery(std::make_shared<FakeTransport>());
    overrides.insert(overrides.end(), discovery.begin(), discovery.end());
    const std::vector<ProviderOverride> common = commonOverrides(start);
    overrides.insert(overrides.end(), common.begin(), common.end());
    std::move(extra.begin(), extra.end(), std::back_inserter(overrides));
    m_ownContainer = std::make_unique<ProviderContainer>(std::move(overrides));
    // A plain pointer to the container in use. Either m_ownContainer or m_app owns it, and the
    // other stays null.
    m_container = m_ownContainer.get();
    build(start, size);
}

ShellHarness::ShellHarness(Start start, EngineSetup engine, QSize size)
{
    // Joined to the setup's own overrides here, because engine is moved into the AppRoot next.
    const std::vector<ProviderOverride> common = commonOverrides(start);
    engine.extraOverrides.insert(engine.extraOverrides.end(), common.begin(), common.end());
    m_app = std::make_unique<AppRoot>(std::move(engine), shellRoutes());
    m_container = &m_app->container();
    build(start, size);
}

std::vector<ProviderOverride> ShellHarness::commonOverrides(Start start)
{
    std::vector<ProviderOverride> overrides{spanishLocale()};
    // Waits on a completer that nothing completes. For the other starts the real provider stays,
    // and the stored key decides.
    if (start == Start::loading)
        overrides.push_back(onboardingCompleteProvider.overrideWith(
            [this](Ref) -> QCoro::Task<bool> { co_return co_await m_flagNeverLoads.future(); }));
    return overrides;
}

void ShellHarness::build(Start start, QSize size)
{
    prepareWidgets();
    // Stored before the view model exists, so the flag is in place when the router starts.
    if (start == Start::complete)
        runTask(m_container->read(settingsStoreProvider)->setBool(kOnboardingCompleteKey, true));

    m_view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view.setResizeMode(QQuickView::SizeRootObjectToView);
    m_view.resize(size);
    m_root = new AppRootViewModel(*m_container, *m_view.engine(), m_desktop, &m_view);
    if (m_app)
        QObject::connect(m_app.get(), &AppRoot::textCopied, m_root, &AppRootViewModel::showCopiedNotice);
    // Added by hand, as the signal reports later changes only. Repeats in a row are dropped below,
    // but a return is kept: home, queue, home gives three entries.
    m_pathsSeen.append(m_root->currentPath());
    QObject::connect(m_root, &AppRootViewModel::currentPathChanged, m_root, [this] {
        if (m_pathsSeen.constLast() != m_root->currentPath())
            m_pathsSeen.append(m_root->currentPath());
    });
    QQmlComponent component(m_view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Shell/AppRootView.qml")));
    QObject *object =
        component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(m_root)}});
    auto *item = qobject_cast<QQuickItem *>(object);
    // Null when the component has errors or its root is no item. The window then stays without
    // content and unshown.
    if (item == nullptr) {
        ADD_FAILURE() << component.errorString().toStdString();
        delete object;
        return;
    }
    m_view.setContent(QUrl(), nullptr, item);
    m_view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_view));
}

ShellHarness::~ShellHarness()
{
    // The item's bindings use the view model, and the view model uses the container, so they go in
    // this order. Deleting m_root by hand also takes it off its parent, the view.
    if (QQuickItem *item = m_view.rootObject())
        delete item;
    delete m_root;
    runTask(m_container->dispose());
}

void ShellHarness::askConsent(const QString &sessionId, const QString &alias, int files)
{
    SenderInfo sender;
    sender.alias = alias;
    sender.fingerprint = sessionId + QStringLiteral("-fingerprint");
    sender.deviceType = TemDeviceType::mobile;
    sender.deviceModel = QStringLiteral("Pixel 8 Pro");
    OrderedMap<IncomingFile> entries;
    // Session s1 with three files gets the ids s10, s11 and s12, the names foto_1.jpg to
    // foto_3.jpg and sizes of 2.4, 4.8 and 7.2 million bytes.
    for (int i = 0; i < files; ++i) {
        IncomingFile file;
        file.file.id = sessionId + QString::number(i);
        file.file.fileName = QStringLiteral("foto_%1.jpg").arg(i + 1);
        file.file.size = 2'400'000LL * (i + 1);
        entries.insert(file.file.id, file);
    }
    auto session = std::make_shared<ReceiveSession>(sessionId, sender, std::move(entries), m_home.path());
    // Kept for the harness's life, since the answer comes only when a test accepts or rejects.
    m_answers.push_back(m_container->notifier(receiveConsentProvider)->request(std::move(session)));
}

bool ShellHarness::themeSettled() const
{
    // The variant switches at once while the colours move towards it, so the two differ during a
    // change. Without the singleton there is nothing to wait for.
    const auto *theme = m_view.engine()->singletonInstance<AppTheme *>(qmlTypeId("Tembrel.Ui", 1, 0, "AppTheme"));
    return theme == nullptr || theme->pageBackground() == AppTheme::rolesOf(theme->variant()).pageBackground;
}

bool ShellHarness::settleAt(const QString &path)
{
    // The stacks are looked up again on each poll, as pages come and go; one that is not found
    // does not hold up the wait. False means the time ran out.
    return waitUntil([&] {
        if (router().currentPath() != path || !themeSettled())
            return false;
        for (const QString &name : {QStringLiteral("rootStack"), QStringLiteral("shellStack")})
            for (QQuickItem *stack : QmlScene::findItems(m_view.contentItem(), name))
                if (stack->property("busy").toBool())
                    return false;
        return true;
    });
}

QList<QQuickItem *> ShellHarness::visibleItems(const QString &objectName) const
{
    QList<QQuickItem *> shown;
    // isVisible takes hidden ancestors into account, but the opacity is the item's own: a faded
    // ancestor does not exclude it.
    for (QQuickItem *item : QmlScene::findItems(m_view.contentItem(), objectName))
        if (item->isVisible() && item->opacity() > 0)
            shown.append(item);
    return shown;
}

QQuickItem *ShellHarness::visibleItem(const QString &objectName) const
{
    return visibleItems(objectName).value(0);
}

void ShellHarness::click(QQuickItem *item)
{
    // Leaves this function only; the calling test goes on after the failure.
    ASSERT_NE(item, nullptr);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void ShellHarness::screenshot(const QString &name, const QString &area)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/") + area;
    QDir().mkpath(folder);
    // Gives the window time to draw the latest changes before it is grabbed.
    QTest::qWait(50);
    EXPECT_TRUE(m_view.grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
        << name.toStdString();
}

} // namespace tembrel::test
