/*
 * Shows the send page in a real window and checks it from outside: dropped files, the text sheet,
 * accessible names, pictures of its states and the place of notices. Tests act through the faked
 * drop channel, the view model or calls on QML items, then look at the items, the model or the
 * recorded feedback. The fixture prepares the window once, and open() puts a new page and model
 * into it, as often as a test likes. Peers and backend answers come from the shared screen
 * fixture. Work that passes through a worker or an animation has to be waited for before its
 * result is read.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/native_channels/native_drop_receiver.h"
#include "core/theme/app_theme.h"
#include "core/theme/tembrel_text.h"
#include "i18n/translations.h"
#include "tests/app/send/send_page_support.h"
#include "tests/app/send/send_screen_fixture.h"
#include "tests/app/ui/notice_layer.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/accessibility_tree.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQuickView>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// The send page in a window of its own, built as the page factory builds it, with the host's channels faked on
// its engine.
class SendPageTest : public ::testing::Test, public SendScreenFixture
{
protected:
    // With `realFeedback` the notices are drawn in the window. Without it there is no notice layer
    // and `layer` stays null.
    explicit SendPageTest(bool realFeedback = false) : SendScreenFixture(realFeedback) {}

    void SetUp() override
    {
        prepareWidgets();
        // Qt takes its temporary folder from TMPDIR on Unix, so what the page writes there lands
        // in the fixture's own folder and goes with it. It has to be set before a model is made.
        qputenv("TMPDIR", temp.path().toUtf8());
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The fakes have to be on the engine before open() creates a page, as the page finds its
        // channels there.
        view.engine()->setProperty(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_PICKER_PLUGIN_NAME,
                                   QVariant::fromValue<QObject *>(channels.picker));
        view.engine()->setProperty(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_DROP_PLUGIN_NAME,
                                   QVariant::fromValue<QObject *>(channels.drop));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 820);
        // Made once for the window, since open() replaces only the page.
        if (realFeedback)
            layer = showNoticeLayer(view, *container.read(noticeBoardProvider));
    }
    void TearDown() override
    {
        // The page is bound to the model and has to go before it.
        delete view.rootObject();
        model.reset();
        qunsetenv("TMPDIR");
    }

    // Can be called again within a test. The old pill is dismissed so that it cannot be taken for
    // one of the new page, and the old page is deleted first because assigning the new model
    // destroys the one it is bound to. Selection and destinations start afresh with the new model.
    void open(const QString &location = QStringLiteral("/send"))
    {
        container.read(noticeBoardProvider)->dismissPill();
        delete view.rootObject();
        model = std::make_unique<SendViewModel>(context(location));
        showSendPage(view, model.get());
    }
    QList<QQuickItem *> visible(const QString &name) const
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *item : QmlScene::findItems(view.contentItem(), name))
            if (item->isVisible())
                shown.append(item);
        return shown;
    }
    QStringList rowNames() const
    {
        QStringList names;
        QList<QQuickItem *> rows = visible(QStringLiteral("selectionRow"));
        // The order of items in the tree need not be the order on screen, so the rows are sorted
        // from top to bottom by position.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        for (QQuickItem *row : rows)
            names.append(row->property("name").toString());
        return names;
    }
    QString file(const QString &name, const QByteArray &content = "12345")
    {
        return writeSource(picked.path(), name, content);
    }

    QTemporaryDir temp;
    QTemporaryDir picked;
    QQuickView view;
    QQuickItem *layer = nullptr;
    std::unique_ptr<SendViewModel> model;
};

// Depth first: a child comes before its own descendants. `from` itself is not in the list.
QList<QQuickItem *> allItems(QQuickItem *from)
{
    QList<QQuickItem *> items;
    for (QQuickItem *child : from->childItems())
        items << child << allItems(child);
    return items;
}

} // namespace

TEST_F(SendPageTest, ASyntheticDropListsItsEntriesInOrder)
{
    open();
    const QString a = file(QStringLiteral("uno.txt"));
    const QString b = file(QStringLiteral("dos.png"));
    for (int i = 0; i < 300; ++i)
        file(QStringLiteral("carpeta/f%1.bin").arg(i));
    const QString folder = QDir(picked.path()).filePath(QStringLiteral("carpeta"));

    Q_EMIT channels.drop->entered();
    ASSERT_TRUE(waitUntil([&] { return !visible(QStringLiteral("dropOverlay")).isEmpty(); }));
    // The folder of 300 files keeps the first drop in its worker well past the second one.
    Q_EMIT channels.drop->dropped({a, QString(), b, folder}, QPointF(10, 10));
    // Read without a turn of the event loop in between, so the drop must mark itself as being
    // processed before its handler returns.
    EXPECT_TRUE(model->selection()->processing());
    Q_EMIT channels.drop->dropped({a}, QPointF(10, 10)); // while the first is taken in: ignored
    // Four entries were dropped and three rows come out: the one without a path is left out, and
    // the folder is one row despite its 300 files.
    ASSERT_TRUE(waitUntil([&] { return rowNames().size() == 3 && !model->selection()->processing(); }));
    EXPECT_EQ(rowNames(),
              (QStringList{QStringLiteral("uno.txt"), QStringLiteral("dos.png"), QStringLiteral("carpeta")}));
    // Time for the ignored second drop to add a fourth row, if it had been queued instead.
    spin(50ms);
    EXPECT_EQ(rowNames().size(), 3);
    EXPECT_TRUE(visible(QStringLiteral("dropOverlay")).isEmpty());

    // Nothing with a path: the overlay goes at once, nothing is taken in.
    Q_EMIT channels.drop->entered();
    Q_EMIT channels.drop->dropped({QString()}, QPointF(10, 10));
    ASSERT_TRUE(waitUntil([&] { return visible(QStringLiteral("dropOverlay")).isEmpty(); }, 200ms));
    EXPECT_EQ(rowNames().size(), 3);
    // One pill in all: the drop that was ignored and the one without a path add none.
    EXPECT_EQ(feedback->pills.size(), 1);
}

// A blank text keeps the sheet open and says so in the snack bar, briefly; a text with blanks around it is added as
// typed.
TEST_F(SendPageTest, ABlankTextKeepsTheSheetOpenWithABriefSnackBar)
{
    open();
    QMetaObject::invokeMethod(view.rootObject(), "openTextSheet");
    QObject *sheet = nullptr;
    // The sheet may not exist yet or may still be sliding in. `opened` turns true only once it is
    // fully open.
    ASSERT_TRUE(waitUntil([&] {
        sheet = view.rootObject()->findChild<QObject *>(QStringLiteral("textSheet"));
        return sheet != nullptr && sheet->property("opened").toBool();
    }));
    // value(0) gives null when nothing is visible, so a missing item ends in the assertions below
    // and not in an access past the end.
    QQuickItem *field = visible(QStringLiteral("textField")).value(0);
    QQuickItem *add = visible(QStringLiteral("textSheetAdd")).value(0);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(add, nullptr);
    field->setProperty("text", QStringLiteral(" \n\t "));
    QMetaObject::invokeMethod(add, "clicked");
    // Compared with a whole list, so a second snack bar would fail as well. It is read right after
    // the click, without waiting.
    EXPECT_EQ(feedback->snackBars, QStringList{t().send.text_sheet_empty});
    // Long enough for a sheet that had begun to close to be seen closing.
    spin(300ms);
    EXPECT_TRUE(sheet->property("opened").toBool()) << "the sheet stays";
    EXPECT_TRUE(model->selection()->rows().isEmpty());

    field->setProperty("text", QStringLiteral("  hola  "));
    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_TRUE(waitUntil([&] { return model->selection()->rows().size() == 1; }));
    ASSERT_EQ(model->selection()->selection().entries().size(), 1);
    // The text is kept as a file. Reading it back shows that the blanks around it were not
    // trimmed.
    QFile written(model->selection()->selection().entries()[0].file()->path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("  hola  "));
}

TEST_F(SendPageTest, EveryControlHasAnAccessibleName)
{
    showPeers({fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2")),
               fakePeer(QStringLiteral("Bo"), QStringLiteral("10.0.0.3"))});
    open();
    // One file and the open picker bring the selection row and the peer rows into the window, so
    // that their controls are examined too.
    runTask(model->selection()->ingestPaths({file(QStringLiteral("a.txt"))}));
    QMetaObject::invokeMethod(view.rootObject(), "openDevicePicker");
    ASSERT_TRUE(waitUntil([&] { return !visible(QStringLiteral("peerRow")).isEmpty(); }));
    // A control is a button, check box or text field as assistive technology sees it; every clickable area
    // belongs to one. Each needs a name.
    static const QList<QAccessible::Role> controls{QAccessible::Button, QAccessible::CheckBox,
                                                   QAccessible::EditableText};
    QStringList unnamed;
    for (QQuickItem *item : allItems(view.contentItem())) {
        if (!item->isVisible() || !item->isEnabled())
            continue;
        // A mouse area is judged by the item it lies in, which is the one that should carry the
        // role and the name.
        QQuickItem *control = item->inherits("QQuickMouseArea") ? item->parentItem() : item;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        // The processing blocker only covers the page and belongs to no control, so it is exempt.
        const bool clickable =
            item->inherits("QQuickMouseArea") && item->objectName() != QStringLiteral("processingBlocker");
        // An item unknown to assistive technology is a fault only if it can be clicked; plain
        // layout items pass.
        if (iface == nullptr) {
            if (clickable)
                unnamed.append(control->objectName());
            continue;
        }
        // Two cases are reported: a clickable area whose owner has none of the three roles, named
        // or not, and a control with an empty name. A plain label is neither and passes.
        if ((clickable || controls.contains(iface->role())) &&
            (!controls.contains(iface->role()) || iface->text(QAccessible::Name).isEmpty()))
            unnamed.append(QString::fromLatin1(control->metaObject()->className()) + QLatin1Char(' ') +
                           control->objectName());
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

namespace {

// The narrowest window the send page is laid out for.
constexpr int kNarrowest = 360;

// Notices and the PIN prompt as the application shows them.
class SendPageScreenshots : public SendPageTest
{
protected:
    SendPageScreenshots() : SendPageTest(true) {}

    // Saves the window as artifacts/send/<name>_<suffix>.png; the picture must show the texts of `shows`.
    void shoot(const QString &name, const QStringList &shows, bool settle = true)
    {
        // `settle` is false for a state that would be over by the time the wait ended.
        if (settle)
            spin(300ms); // past the sheets' and dialogs' entrances
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/send");
        QDir().mkpath(folder);
        const QImage image = view.grabWindow();
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('_') + suffix + QStringLiteral(".png");
        // Saved before the texts are checked, so that a failed check leaves a picture to look at.
        EXPECT_TRUE(image.save(path));
        const QStringList seen = visibleTexts(&view, {kIconFamily, kFilledIconFamily});
        for (const QString &text : shows)
            EXPECT_TRUE(seen.contains(text)) << path.toStdString() << " shows no " << text.toStdString();
    }
    // Closes whatever is open, the PIN prompt included, which then counts as not answered. The
    // popups are found by class name and closed by method name, as Qt keeps their C++ class
    // private.
    void closePopups()
    {
        for (QObject *popup : view.contentItem()->findChildren<QObject *>()) {
            if (popup->inherits("QQuickPopup"))
                QMetaObject::invokeMethod(popup, "close");
        }
        spin(300ms);
    }

    // Set anew in each round, so that pictures of different rounds do not overwrite each other:
    // "empty" becomes empty_dark_en.png in the dark English round.
    QString suffix;
};

} // namespace

// Walks one page through its states in four rounds, two themes by two languages. The steps build
// on each other, with the selection and the chosen peers carrying over until the second open(), so
// a step cannot be moved or dropped alone. What a round changes on the backend, the peers or the
// window size it sets back or sets again for the next.
TEST_F(SendPageScreenshots, EveryStateInBothThemesAndLanguages)
{
    AppTheme *theme = nullptr;
    const QList<DiscoveredDevice> peers = {fakePeer(QStringLiteral("Portátil de Ana"), QStringLiteral("10.0.0.2")),
                                           fakePeer(QStringLiteral("Bo"), QStringLiteral("10.0.0.3")),
                                           fakePeer(QStringLiteral("Estudio"), QStringLiteral("10.0.0.4"))};
    for (const bool dark : {false, true}) {
        for (const AppLocale locale : {AppLocale::es, AppLocale::en}) {
            suffix = QStringLiteral("%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                 locale == AppLocale::en ? QStringLiteral("en") : QStringLiteral("es"));
            runTask(LocaleSettings::instance().setLocale(locale));
            spin(50ms);
            showPeers({});
            open();
            // The engine keeps one theme object, so this pointer also serves the page opened later
            // in the round.
            theme = view.engine()->singletonInstance<AppTheme *>(qmlTypeId("Tembrel.Ui", 1, 0, "AppTheme"));
            ASSERT_NE(theme, nullptr);
            theme->setVariant(dark ? AppTheme::Variant::Dark : AppTheme::Variant::Light);
            // Taken after the language was set, so the expected texts are in the language on
            // screen.
            const Translations &texts = LocaleSettings::instance().providerTable();
            shoot(QStringLiteral("empty"), {texts.send.title, texts.send.zero_items, texts.send.drag_or_tap_hint,
                                            texts.send.tap_to_choose_device});

            runTask(model->selection()->ingestPaths(
                {file(QStringLiteral("informe anual 2025.pdf"), QByteArray(180000, 'p')),
                 file(QStringLiteral("fotos/playa.jpg")), file(QStringLiteral("fotos/cena.jpg")),
                 file(QStringLiteral("canción.mp3"), QByteArray(4200000, 'm'))}));
            runTask(model->selection()->ingestPaths({QDir(picked.path()).filePath(QStringLiteral("fotos"))}));
            runTask(model->selection()->ingestText(QStringLiteral("Hola desde Tembrel"), SendTextKind::text));
            shoot(QStringLiteral("bar_none"), {QStringLiteral("informe anual 2025.pdf"), QStringLiteral("playa.jpg"),
                                               texts.send.select_destination_state.toUpper()});

            Q_EMIT channels.drop->entered();
            shoot(QStringLiteral("dragging"), {texts.send.drop_hint});
            Q_EMIT channels.drop->left();
            model->selection()->onDropped(
                DroppedItems{QStringList{QDir(picked.path()).filePath(QStringLiteral("fotos"))}, QPointF()});
            // Shown until the worker answers, a turn or more later: the picture while it fades in, if still there.
            waitUntil([&] {
                return !model->selection()->processing() ||
                       visibleTexts(&view, {kIconFamily, kFilledIconFamily}).contains(texts.send.processing);
            });
            // The work may already be over here, so the text is required only if it is still going
            // on. Settling first would let it end.
            shoot(QStringLiteral("processing"),
                  model->selection()->processing() ? QStringList{texts.send.processing} : QStringList{}, false);
            ASSERT_TRUE(waitUntil([&] { return !model->selection()->processing(); }));

            showPeers(peers);
            QMetaObject::invokeMethod(view.rootObject(), "openDevicePicker");
            ASSERT_TRUE(waitUntil([&] { return !visible(QStringLiteral("peerRow")).isEmpty(); }));
            model->destinations()->devicePicker()->toggle(peers[0].peerKey());
            shoot(QStringLiteral("picker_sheet"),
                  {texts.send.choose_destination_sheet_title, texts.send.local_room_title, peers[0].alias,
                   peers[1].alias, peers[2].alias, texts.send.plural_destinations(1)});
            // The local room stands for every peer shown, so the count goes from the one toggled
            // above to all three.
            model->destinations()->devicePicker()->selectLocalRoom();
            shoot(QStringLiteral("picker_sheet_local_room"), {texts.send.plural_destinations(3)});
            model->destinations()->devicePicker()->confirm();
            spin(300ms);
            shoot(QStringLiteral("bar_local_room"),
                  {texts.send.plural_local_room(3), texts.send.room_premium_beta.toUpper(),
                   texts.send.plural_send_to(3)});

            // The sheet starts from the three peers chosen before. Toggling one takes it out,
            // which leaves the two expected below.
            auto *sheet = model->destinations()->choose();
            sheet->toggle(peers[2].peerKey());
            sheet->confirm();
            shoot(QStringLiteral("bar_several"),
                  {texts.send.plural_devices_selected(2), texts.send.sending_to.toUpper()});

            QMetaObject::invokeMethod(view.rootObject(), "openTextSheet");
            shoot(QStringLiteral("text_sheet"), {texts.send.text_sheet_title, texts.send.text_sheet_hint});
            closePopups();

            // A new page with its destination given by the location. The files and peers chosen so
            // far are gone with the old model.
            open(QStringLiteral("/send?target=10.0.0.2"));
            theme->setVariant(dark ? AppTheme::Variant::Dark : AppTheme::Variant::Light);
            // The address has to be matched to a peer first, as the picture below shows the peer's
            // alias.
            ASSERT_TRUE(waitUntil([&] { return model->destinations()->canSend(); }));
            runTask(model->selection()->ingestPaths({file(QStringLiteral("a.txt"))}));
            shoot(QStringLiteral("bar_locked"),
                  {texts.send.destination_selected.toUpper(), peers[0].alias, QStringLiteral("a.txt")});

            // Holds the call open, so that the sending state lasts until its picture has been
            // taken.
            backend->autoRelease = false;
            stayOnSend = true; // the success notice is the screen's while it is there
            model->send();
            shoot(QStringLiteral("sending"), {texts.send.sending});
            backend->calls.last()->release->complete();
            ASSERT_TRUE(waitUntil([&] { return !model->destinations()->sending(); }));
            shoot(QStringLiteral("sent_notice"), {QStringLiteral("✓ ") + texts.send.plural_files_sent(1)});
            stayOnSend = false;

            runTask(model->selection()->ingestPaths({file(QStringLiteral("b.txt"))}));
            // Demanded only from this second send on, so the first one went through without a
            // prompt.
            backend->pins.insert(peers[0].ip, QStringLiteral("4321"));
            model->send();
            ASSERT_TRUE(waitUntil([&] { return !visible(QStringLiteral("inputField")).isEmpty(); }));
            shoot(QStringLiteral("pin_dialog"), {texts.send.pin_title(peers[0].alias)});
            // Closing the prompt unanswered makes the send fail, which gives the error notice for
            // the next picture. It also leaves no PIN cached, so the next round is asked again.
            closePopups();
            ASSERT_TRUE(waitUntil([&] { return !model->destinations()->sending(); }));
            ASSERT_FALSE(feedback->pills.isEmpty());
            ASSERT_TRUE(feedback->pills.last().error);
            shoot(QStringLiteral("send_failed_notice"), {feedback->pills.last().message});
            // Otherwise the first send of the next round would stop at a prompt.
            backend->pins.clear();
            backend->autoRelease = true;

            view.resize(kNarrowest, 820);
            runTask(model->selection()->ingestText(QStringLiteral("Hola desde Tembrel"), SendTextKind::text));
            // "Hola desde Tembrel" has 18 characters of one byte each, hence "18 B".
            shoot(QStringLiteral("narrow_notice"), {texts.send.text_added(QStringLiteral("18 B"))});
            view.resize(420, 820);
        }
    }
    // The language belongs to the whole process, so it is set back for the tests that run after
    // this one.
    runTask(LocaleSettings::instance().setLocale(AppLocale::es));
}

TEST_F(SendPageScreenshots, NoticesKeepClearOfTheTopBarAtEveryWidth)
{
    for (const int width : {kNarrowest, 420, 1280}) {
        // Adds the width to a failure message, since the same checks run for all three.
        SCOPED_TRACE(width);
        view.resize(width, 720);
        open();
        // Adding a text raises the notice to be measured. It is long so that it presses against
        // the narrowest window.
        runTask(model->selection()->ingestText(QStringLiteral("Una nota bastante larga para la notificación"),
                                               SendTextKind::text));
        ASSERT_NE(layer, nullptr);
        const QObject *pill = layer->property("shownPill").value<QObject *>();
        ASSERT_NE(pill, nullptr);
        spin(300ms); // past the entrance
        const QQuickItem *bar = visible(QStringLiteral("sendTopBar")).value(0);
        ASSERT_NE(bar, nullptr);
        const qreal x = pill->property("x").toReal();
        // The top of the pill must not lie above the lower edge of the bar, which is first turned
        // into window coordinates.
        EXPECT_GE(pill->property("y").toReal(), bar->mapToScene(QPointF(0, bar->height())).y());
        EXPECT_GE(x, 0);
        // Left and right edge both have to be inside: at width 360, a pill at x 20 may be at most
        // 340 wide.
        EXPECT_LE(x + pill->property("width").toReal(), width);
    }
}
