/*
 * Loads the real home page into a window and checks what it shows for discovery snapshots
 * published by the test. Snapshots go into the fixture's `states` stream, through the provider to
 * the view model, and from there to the page's bindings, so `publish` waits for the list before
 * anything is read from the scene. Items are found by object name, and many tests also save
 * pictures in both themes and languages, which changes the process-wide locale. The page must be
 * destroyed before the view model it was given, and the view model before the container.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "features/home/home_view_model.h"
#include "i18n/translations.h"
#include "tests/app/home/home_fixture.h"
#include "tests/app/ui/notice_layer.h"
#include "tests/app/ui/page_shots.h"
#include "tests/app/ui/qml_scene.h"

#include <QBuffer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickView>
#include <QRadialGradient>
#include <QSignalSpy>
#include <QtQml/QQmlEngineExtensionPlugin>

// The QML module is linked statically, so its plugin has to be named here to be registered. The
// macro declares symbols at global scope and therefore stands outside the namespace.
Q_IMPORT_QML_PLUGIN(Tembrel_Features_HomePlugin)

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::peerOf;

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Home/HomePage.qml"));

// Draws a small PNG in memory, so the avatar test needs no image file.
QByteArray picture()
{
    // A new `QImage` has undefined pixels; filling the whole rectangle below covers them.
    QImage image(96, 96, QImage::Format_ARGB32);
    QPainter painter(&image);
    QRadialGradient gradient(QPointF(30, 30), 90);
    gradient.setColorAt(0, QColor(0xFD, 0xE6, 0x8A));
    gradient.setColorAt(1, QColor(0xF9, 0x73, 0x16));
    painter.fillRect(image.rect(), gradient);
    // Ends the painting before the image is read for saving; otherwise the painter would stay
    // active on it until the function returns.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    // `QImage::save` needs a device open for writing; the buffer then appends the encoded bytes to
    // `png`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Several kinds of card at once: trusted, with a picture, with an emoji, with a colour tag, a long name, a
// phone without a model and a peer without a fingerprint.
QList<DiscoveredDevice> severalPeers()
{
    // Nothing in this record marks it as trusted. The card becomes so when a test stores trust for
    // the fingerprint "fp-ana".
    DiscoveredDevice trusted =
        peerOf(QStringLiteral("fp-ana"), QStringLiteral("Ana’s ThinkPad"), QStringLiteral("192.168.1.21"));
    trusted.deviceModel = QStringLiteral("Ubuntu 24.04 LTS");
    // Gets its picture from the avatar map, which is keyed by fingerprint, so a test has to set an
    // image for "fp-bea".
    DiscoveredDevice pictured = peerOf(QStringLiteral("fp-bea"), QStringLiteral("Bea"), QStringLiteral("192.168.1.22"));
    DiscoveredDevice emoji = peerOf(QStringLiteral("fp-cora"), QStringLiteral("Cora"), QStringLiteral("192.168.1.23"));
    emoji.deviceType = TemDeviceType::mobile;
    emoji.deviceModel.reset();
    emoji.emoji = QStringLiteral("🦊");
    DiscoveredDevice tagged = peerOf(QStringLiteral("fp-dani"), QStringLiteral("Dani"), QStringLiteral("192.168.1.24"));
    tagged.deviceType = TemDeviceType::server;
    tagged.deviceModel = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    tagged.colorTag = QStringLiteral("10B981");
    DiscoveredDevice longName = peerOf(QStringLiteral("fp-long"),
                                       QStringLiteral("Ordenador del despacho de la segunda planta junto a la ventana"),
                                       QStringLiteral("192.168.1.25"));
    longName.colorTag = QStringLiteral("8B5CF6");
    // Has neither fingerprint nor alias, which leaves the address as the one thing that tells this
    // peer apart.
    DiscoveredDevice bare = peerOf(QString(), QString(), QStringLiteral("192.168.1.26"));
    bare.deviceModel.reset();
    // The order counts: one test expects the trusted peer in row 0 and another takes the first
    // three as its shorter list.
    return {trusted, pictured, emoji, tagged, longName, bare};
}

// The home page in a window, built like the page factory builds it: the view model from the container, then the
// page with it as its required property. The map and the radar stand still for stable pictures.
struct HomePageTest : test::HomeFixture
{
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<HomeViewModel> viewModel;
    // Belongs to `view` after `setContent` and dies with it, so it must not be used or deleted
    // once the view is reset.
    QQuickItem *page = nullptr;

    void SetUp() override
    {
        test::prepareWidgets();
        // Stored before the container is built, so the identity that loads later already carries
        // this name.
        test::runTask(settings->setString(QStringLiteral("tembrel.device.alias"), QStringLiteral("Portátil de Sara")));
        makeContainer();
        viewModel = std::make_unique<HomeViewModel>(context());
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(520, 900);
        QQmlComponent component(view->engine(), kPage);
        // A required property must have its value when the object is created; setting `viewModel`
        // afterwards would be too late and creation would fail.
        QObject *made = component.createWithInitialProperties(
            {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel.get())}, {QStringLiteral("animated"), false}});
        page = qobject_cast<QQuickItem *>(made);
        ASSERT_NE(page, nullptr) << component.errorString().toStdString();
        // Hands over the page made above. The component argument is null because the view has
        // nothing left to create.
        view->setContent(kPage, nullptr, page);
        test::showNoticeLayer(*view, *container->read(noticeBoardProvider));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The alias loads in a later turn, and until then a fallback name shows. Waiting keeps it
        // out of the checks and pictures.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewModel->alias() == QStringLiteral("Portátil de Sara"); }, 2000));
    }
    void TearDown() override
    {
        view.reset(); // the page goes before its view model, as the factory orders it
        viewModel.reset();
        // The locale lives in a singleton and the screenshots switch it, so it is put back to
        // Spanish for the tests that follow in the same process.
        test::runTask(LocaleSettings::instance().setLocale(AppLocale::es));
        HomeFixture::TearDown();
    }

    // Sends a snapshot and waits until the list has as many rows as the snapshot has devices. When
    // the count is the same as before, the wait ends at once and the short spin is what gives the
    // page time to follow.
    void publish(DiscoveryState state)
    {
        // Read before the move below, which leaves `state` without reliable contents.
        const qsizetype count = state.devices.size();
        states.add(std::move(state));
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewModel->peers()->rowCount() == count; }, 2000));
        test::spin(50ms);
    }
    // Prefers a visible match, since several items can share a name. With none visible it returns
    // the first hidden one, so tests can check that an item is hidden, and with no match at all it
    // returns null.
    QQuickItem *item(const char *name) const
    {
        const auto found = test::QmlScene::findItems(view->contentItem(), QString::fromLatin1(name));
        for (QQuickItem *candidate : found)
            if (candidate->isVisible())
                return candidate;
        return found.value(0);
    }
    // Saves the window in light and dark, Spanish and English, as artifacts/home/<name>-<theme>-<language>.png; each
    // picture must show the texts of `shows`.
    void screenshots(const QString &name, const std::function<void()> &open = {}, const test::ShownTexts &shows = {})
    {
        test::screenshots(*view, QStringLiteral("home"), name, open, shows);
    }
    void closePopups() { test::closePopups(*view); }
};

TEST_F(HomePageTest, EmptyShowsTheRadarAndNoBanner)
{
    QQuickItem *hint = item("emptyHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    // No snapshot has been published yet, so the subtitle must be the starting text.
    EXPECT_EQ(item("heroSubtitle")->property("text").toString(),
              LocaleSettings::instance().providerTable().home.scanning_starting);
    screenshots(QStringLiteral("empty"), {}, [](const Translations &texts) {
        return QStringList{texts.home.title, texts.home.empty_title, texts.home.empty_subtitle,
                           texts.home.scanning_starting};
    });
    QQuickItem *banner = item("backgroundBanner");
    ASSERT_NE(banner, nullptr);
    // The zero size means little while the status is still loading, so the check waits for the
    // load to finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewModel->banner()->loaded(); }, 2000));
    EXPECT_EQ(banner->width(), 0);
    EXPECT_EQ(banner->height(), 0) << "the banner takes no space, before and after the status loads";
    EXPECT_TRUE(banner->childItems().isEmpty()) << "and shows nothing";

    publish(
        {severalPeers(), QStringLiteral("192.168.1.20"), std::nullopt, HttpScanStatus{Timestamp::now(), 254, false}});
    // `item` falls back to the hidden match here, which is why the call does not return null once
    // peers are listed.
    EXPECT_FALSE(item("emptyHint")->isVisible()) << "the radar runs only while the hint is shown";
}

TEST_F(HomePageTest, SeveralPeersInEveryThemeAndLanguage)
{
    test::runTask(container->notifier(trustedDevicesProvider)
                      ->trust(QStringLiteral("Ana’s ThinkPad"), QStringLiteral("Ubuntu"), QStringLiteral("desktop"),
                              QStringLiteral("fp-ana")));
    avatars->set({{QStringLiteral("fp-bea"), picture()}});
    publish(
        {severalPeers(), QStringLiteral("192.168.1.20"), std::nullopt, HttpScanStatus{Timestamp::now(), 254, false}});
    // Trust travels separately from the snapshot, so row 0 may be listed before it is marked. The
    // role number is the first value role plus the position of "trusted" in the list's role table.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return viewModel->peers()
                ->data(viewModel->peers()->index(0),
                       HomePeerList::kFirstValueRole + HomePeerList::kRoles.index("trusted"))
                .toBool();
        },
        2000));
    screenshots(QStringLiteral("peers"), {}, [](const Translations &texts) {
        return QStringList{texts.home.title, QStringLiteral("Ana’s ThinkPad"), QStringLiteral("Bea"),
                           texts.home.trusted.toUpper()};
    });
}

TEST_F(HomePageTest, DiscoveryErrorWithPeers)
{
    QList<DiscoveredDevice> peers = severalPeers().mid(0, 3);
    // The aggregate's order is devices, local address, error, scan status. Here the error comes
    // with peers but without an address or a scan.
    publish({peers, std::nullopt, QStringLiteral("Failed to bind multicast sockets: Address already in use"),
             std::nullopt});
    EXPECT_TRUE(item("statusLine")->property("text").toString().contains(QStringLiteral("Address already in use")));
    screenshots(QStringLiteral("error"), {},
                [](const Translations &) { return QStringList{QStringLiteral("Ana’s ThinkPad")}; });
    EXPECT_TRUE(item("statusLine")->isVisible());
}

TEST_F(HomePageTest, LongPressOpensTheDiagnosticsAndTapOpensTheSendScreen)
{
    publish(
        {severalPeers(), QStringLiteral("192.168.1.20"), std::nullopt, HttpScanStatus{Timestamp::now(), 254, false}});
    QQuickItem *card = item("peerCard");
    ASSERT_NE(card, nullptr);
    // Clicks the centre of the first visible card, mapped to window coordinates. That card is
    // Ana's, hence the fingerprint in the route below.
    QTest::mouseClick(view.get(), Qt::LeftButton, {},
                      card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    // Two entries mean the send screen was pushed on top of home and did not replace it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->stack().size() == 2; }, 2000));
    EXPECT_EQ(router->current().location.text(), QStringLiteral("/send?target=fp-ana"));

    // Calls the page's function directly, so no press has to be timed. Functions written in QML
    // take their arguments as `QVariant`, hence the argument type.
    const auto openSheet = [&] {
        QMetaObject::invokeMethod(page, "openDiagnostics", Q_ARG(QVariant, QStringLiteral("fp-dani")));
    };
    openSheet();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::QmlScene::findItems(view->contentItem(), QStringLiteral("diagnosticRow")).size() == 8; },
        2000));
    // The sheet is closed first because `screenshots` opens it itself through the callback.
    closePopups();
    screenshots(QStringLiteral("diagnostics"), openSheet,
                [](const Translations &texts) { return QStringList{texts.home.diagnostic_title}; });
}

TEST_F(HomePageTest, AddPeerDialog)
{
    screenshots(
        QStringLiteral("add-peer"), [&] { viewModel->showAddPeerDialog(); },
        [](const Translations &texts) { return QStringList{texts.home.add_peer_title}; });
    // What the pictures must show: the dialog's title and body, and the field with its label and prefill.
    viewModel->showAddPeerDialog();
    // Gives the dialog time to finish opening before `opened` is read.
    test::spin(400ms);
    // Looked up as a plain object in the object tree, while `item` walks the visual items and
    // could miss a popup.
    QObject *dialog = view->contentItem()->findChild<QObject *>(QStringLiteral("textInputDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("opened").toBool());
    const Translations &texts = LocaleSettings::instance().providerTable();
    EXPECT_EQ(dialog->property("title").toString(), texts.home.add_peer_title);
    EXPECT_EQ(dialog->property("body").toString(), texts.home.add_peer_body);
    EXPECT_EQ(dialog->property("labelText").toString(), texts.home.add_peer_ip_label);
    QQuickItem *field = item("inputField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    // Accepts any prefix that ends in a dot, so it does not depend on a particular local address.
    EXPECT_TRUE(field->property("text").toString().endsWith(QLatin1Char('.'))) << "the local /24 prefilled";
    closePopups();
}

TEST_F(HomePageTest, EveryControlHasAnAccessibleName)
{
    publish(
        {severalPeers(), QStringLiteral("192.168.1.20"), std::nullopt, HttpScanStatus{Timestamp::now(), 254, false}});
    int controls = 0;
    // Walks the visual tree depth first. It is a `std::function` and not `auto` because the lambda
    // has to call itself by name.
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *at) {
        for (QQuickItem *child : at->childItems()) {
            // Skips the hidden child with everything below it, since its children are not shown
            // either.
            if (!child->isVisible())
                continue;
            // The base class is matched by name, which needs no private Qt header. Cards are
            // matched by object name, so they count whatever type they are.
            const bool control =
                child->inherits("QQuickAbstractButton") || child->objectName() == QLatin1String("peerCard");
            if (control) {
                ++controls;
                // `Accessible` is an attached property, and its name can only be resolved in the
                // item's own QML context. If it is not set, the read gives an empty string and the
                // check fails.
                EXPECT_FALSE(QQmlProperty::read(child, QStringLiteral("Accessible.name"), qmlContext(child))
                                 .toString()
                                 .isEmpty())
                    << child->metaObject()->className() << " " << child->objectName().toStdString();
            }
            visit(child);
        }
    };
    visit(view->contentItem());
    // The lower bound keeps the test from passing when the walk finds no controls at all.
    EXPECT_GE(controls, 4 + 6) << "three bar actions, rescan, the send button and the six cards";
}

} // namespace
} // namespace tembrel
