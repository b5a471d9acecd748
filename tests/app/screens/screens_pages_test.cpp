/*
 * Runs the receive, queue and transfer pages as real QML over real view models, with the engine,
 * the clock, the transfer controls and the navigation replaced by fakes. A test feeds sessions and
 * events into the fakes, lets the event loop deliver them, then loads a page into a small host
 * scene and clicks its controls by object name. Pictures are written for each theme and language
 * but not compared with anything. The checks are on view model state, recorded calls and the
 * accessibility tree. Language is process-wide, so the fixture sets it back after each test.
 */
#include "core/engine/discovery_providers.h"
#include "core/engine/queue/queue_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/theme/tembrel_text.h"
#include "core/utils/store_providers.h"
#include "features/queue/queue_view_model.h"
#include "features/receive/receive_view_model.h"
#include "features/transfer/transfer_progress_view_model.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"
#include "tests/app/qt_printers.h"
#include "tests/app/screens/fake_navigation.h"
#include "tests/app/screens/fake_transfer_controls.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/run_task.h"

#include <QAccessible>
#include <QDir>
#include <QQmlEngineExtensionPlugin>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The QML modules are static plugins that no C++ code refers to by name, so they have to be
// imported explicitly. Without these lines the page types would not be registered and the page
// urls below could not be loaded.
Q_IMPORT_QML_PLUGIN(Tembrel_Features_QueuePlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_ReceivePlugin)
Q_IMPORT_QML_PLUGIN(Tembrel_Features_TransferPlugin)

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

// The three screens offscreen in both themes and languages, saved under artifacts/{receive,queue,transfer}
// beside the test for a person to look at, and driven through their controls.
namespace {

const QByteArray kScene = R"qml(
import QtQuick
import Tembrel.Ui
Rectangle {
    id: root
    color: AppTheme.pageBackground
    property Item page: null
    function setVariant(variant) { AppTheme.variant = variant }
    // The scene helper hands over four arguments; the last is unused.
    function show(url, viewModel, withBackdrop, unused) {
        if (page)
            page.destroy()
        const properties = { viewModel: viewModel }
        if (withBackdrop)
            properties.backdropSource = home
        page = Qt.createComponent(url).createObject(root, properties)
        page.anchors.fill = root
        return page
    }
    // A stand-in for the page below a see-through page.
    Rectangle {
        id: home
        anchors.fill: parent
        color: AppTheme.pageBackground
        AppTopBar { id: bar; width: parent.width; title: "Tembrel"; showWordmark: true }
        Column {
            anchors.top: bar.bottom
            anchors.margins: 16
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12
            Repeater {
                model: ["Pixel 8 de Ana", "Portátil de Luis", "Sala"]
                DeviceCard { required property string modelData; width: parent.width; name: modelData; subtitle: "192.168.1.2" + index; required property int index }
            }
        }
    }
}
)qml";

const QString kQueuePage = QStringLiteral("qrc:/qt/qml/Tembrel/Features/Queue/QueuePage.qml");
const QString kReceivePage = QStringLiteral("qrc:/qt/qml/Tembrel/Features/Receive/ReceivePage.qml");
const QString kTransferPage = QStringLiteral("qrc:/qt/qml/Tembrel/Features/Transfer/TransferProgressPage.qml");

SenderInfo sender(const QString &alias, const QString &fingerprint, TemDeviceType type = TemDeviceType::desktop)
{
    SenderInfo info;
    info.alias = alias;
    info.fingerprint = fingerprint;
    info.deviceType = type;
    info.deviceModel = QStringLiteral("Pixel 8 Pro");
    return info;
}

// Writes one picture to artifacts/<area>/<name>.png beside the test program, replacing an older
// one. A failed ASSERT returns from this helper only, so the calling test goes on to its next
// look, though it is marked as failed.
void save(QmlScene &scene, const QString &area, const QString &name)
{
    spin(450ms); // slides, glides and the backdrop's still settle
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/") + area;
    QDir().mkpath(folder);
    const QImage shot = scene.view().grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The switch is a task, and bindings follow it through the event loop, so both are given time
// before anything is read or drawn.
void switchLanguage(AppLocale locale)
{
    runTask(LocaleSettings::instance().setLocale(locale));
    spin(50ms);
}

// The accessible names of the controls a person can use (buttons and check boxes) that are shown.
QStringList controlNames(QAccessibleInterface *node, int depth = 0)
{
    QStringList out;
    // The depth limit ends the walk on a very deep tree or on one that loops back to itself. A
    // null node is possible too, as child() may return one.
    if (!node || depth > 60)
        return out;
    // Names are trimmed, so a control named with nothing but spaces counts as unnamed. An
    // invisible control is left out, but its children are still visited.
    const QAccessible::Role role = node->role();
    if ((role == QAccessible::Button || role == QAccessible::CheckBox) && !node->state().invisible)
        out.append(node->text(QAccessible::Name).trimmed());
    for (int i = 0; i < node->childCount(); ++i)
        out.append(controlNames(node->child(i), depth + 1));
    return out;
}

// Needs a page on show. An empty list fails as well, since it would mean that the tree was not
// reached and the check for unnamed controls would pass without having looked at any.
void expectNamedControls(QmlScene &scene)
{
    const QStringList names = controlNames(QAccessible::queryAccessibleInterface(&scene.view()));
    EXPECT_FALSE(names.isEmpty());
    EXPECT_FALSE(names.contains(QString())) << names.join(QStringLiteral(", ")).toStdString();
}

// Fixture that wires the fakes into one provider container. The overrides read engine, clock and
// progress through this, so those are declared before the container: they are built first and
// destroyed last.
struct Pages : ::testing::Test
{
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> store =
        std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));
    FakeQueueEngine engine;
    FakeQueueClock clock;
    BroadcastStream<TransferProgress> progress;
    std::shared_ptr<FakeTransferControls> controls = std::make_shared<FakeTransferControls>();
    std::shared_ptr<FakeNavigation> navigation =
        std::make_shared<FakeNavigation>(QStringList{QStringLiteral("/home"), QStringLiteral("/receive")});
    ProviderContainer container{{
        settingsStoreProvider.overrideWithValue(store),
        queueSourcesProvider.overrideWith([this](const Ref &) { return engine.sources(); }),
        queueClockProvider.overrideWith([this](const Ref &) { return clock.clock(); }),
        transferControlsProvider.overrideWithValue(std::shared_ptr<TransferControls>(controls)),
        discoveredDevicesProvider.overrideWithValue(QList<DiscoveredDevice>{}),
        transferProgressProvider.overrideWith([this](const Ref &) { return progress.stream(); }),
    }};
    std::vector<QCoro::Task<bool>> answers;

    // Reading the bootstrap provider starts the queue, so it is listening before a test adds its
    // first event. An event sent earlier could be missed.
    void SetUp() override
    {
        container.read(queueBootstrapProvider);
        spin(20ms);
    }
    // The locale lives in a singleton and not in the container, so without the reset a test would
    // hand its last language to the next one.
    void TearDown() override
    {
        switchLanguage(AppLocale::es);
        runTask(container.dispose());
    }

    // Calls shoot four times, with light-es, dark-es, light-en and dark-en as the last part of the
    // file name. The language is the outer loop because switching it is the slower step. The theme
    // is light again at the end, so what follows does not depend on the loop.
    template <typename Shoot> void everyLook(QmlScene &scene, const Shoot &shoot)
    {
        for (const AppLocale locale : {AppLocale::es, AppLocale::en}) {
            switchLanguage(locale);
            for (const auto &[variant, theme] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
                scene.call("setVariant", {variant});
                shoot(QStringLiteral("%1-%2").arg(QLatin1String(theme), languageCode(locale)));
            }
        }
        scene.call("setVariant", {0});
    }

    // Queues a consent request with files from a fixed list of names. The list has seven entries
    // and starts again after that, while the ids stay unique: u1 with two files gives u10 and u11.
    void ask(const QString &id, SenderInfo from, int files)
    {
        OrderedMap<IncomingFile> entries;
        const QStringList names{QStringLiteral("vacaciones/playa_atardecer_2026.jpg"),
                                QStringLiteral("informe final.pdf"),
                                QStringLiteral("canción.mp3"),
                                QStringLiteral("vídeo-boda.mp4"),
                                QStringLiteral("notas <b>importantes</b>.txt"),
                                QStringLiteral("datos.csv"),
                                QStringLiteral("copia.zip")};
        for (int i = 0; i < files; ++i) {
            IncomingFile file;
            file.file.id = id + QString::number(i);
            const QString path = names[i % names.size()];
            // Splits off the last part of the path: vacaciones/playa_atardecer_2026.jpg becomes
            // playa_atardecer_2026.jpg. Without a slash lastIndexOf() returns -1, so mid(0) keeps
            // the whole name, and the relative path stays unset.
            file.file.fileName = path.mid(path.lastIndexOf(u'/') + 1);
            if (path.contains(u'/'))
                file.file.relativePath = path;
            // Sizes grow by 1.5 million bytes per file, so two files add up to 1.5 + 3 = 4.5
            // million and seven to 42 million.
            file.file.size = 1'500'000LL * (i + 1);
            entries.insert(file.file.id, file);
        }
        auto session = std::make_shared<ReceiveSession>(id, from, std::move(entries), folder.path());
        answers.push_back(container.notifier(receiveConsentProvider)->request(session));
    }
};

// Takes one screen through its states in turn: nothing pending, an unknown sender, a trusted
// sender, and a sender without a name who offers more files than the card lists. The page stays
// loaded throughout, so each state also has to replace the one before it.
TEST_F(Pages, ConsentCard)
{
    auto consent = container.notifier(receiveConsentProvider);
    ReceiveViewModel screen(pageContext(container), navigation);
    QmlScene scene(kScene, QSize(900, 900));
    ASSERT_NE(scene.root(), nullptr);
    scene.call("show", {kReceivePage, QVariant::fromValue<QObject *>(&screen), true});

    everyLook(scene,
              [&](const QString &look) { save(scene, QStringLiteral("receive"), QStringLiteral("empty-") + look); });

    ask(QStringLiteral("u1"),
        sender(QStringLiteral("Pixel de Ana Lucía Fernández"), QStringLiteral("aaaa"), TemDeviceType::mobile), 2);
    spin(20ms);
    ASSERT_TRUE(screen.hasRequest());
    expectNamedControls(scene);
    everyLook(scene, [&](const QString &look) {
        save(scene, QStringLiteral("receive"), QStringLiteral("untrusted-") + look);
    });

    // Ticked and accepted by real clicks on the page, so this covers the binding from the check
    // box to the view model as well as the answer itself.
    QQuickItem *box = scene.item("rememberBox");
    ASSERT_NE(box, nullptr);
    scene.click(box);
    EXPECT_TRUE(screen.rememberDevice());
    scene.click(scene.item("acceptButton"));
    spin(20ms);
    EXPECT_FALSE(screen.rememberDevice());
    // Read before the next ask(), which would make back() stand for another request.
    EXPECT_TRUE(runTask(std::move(answers.back())));
    EXPECT_TRUE(container.notifier(trustedDevicesProvider)->isTrusted(QStringLiteral("aaaa")));

    // Trusted before the request arrives, so the card opens in its trusted form, where the
    // remember box has nothing left to offer and is hidden.
    runTask(container.notifier(trustedDevicesProvider)
                ->trust(QStringLiteral("Luis"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("bbbb")));
    ask(QStringLiteral("t1"), sender(QStringLiteral("Portátil de Luis"), QStringLiteral("bbbb")), 1);
    spin(20ms);
    EXPECT_FALSE(scene.item("rememberBox")->isVisible());
    everyLook(scene,
              [&](const QString &look) { save(scene, QStringLiteral("receive"), QStringLiteral("trusted-") + look); });
    // Answered through the notifier, which makes room for the next request: the card shows one at
    // a time, the oldest first.
    consent->reject(QStringLiteral("t1"));

    // Seven files are two more than the five the card lists, and the empty alias makes it fall
    // back to its text for an unnamed sender.
    ask(QStringLiteral("o1"), sender(QString(), QStringLiteral("cccc")), 7);
    spin(20ms);
    everyLook(scene,
              [&](const QString &look) { save(scene, QStringLiteral("receive"), QStringLiteral("overflow-") + look); });
    screen.reject(screen.sessionId()); // the card scrolls: its buttons are below the fold here
    EXPECT_FALSE(runTask(std::move(answers.back())));
}

// Fills the queue with a row for each state before the view model exists, then looks at the
// running and the finished rows, uses the row buttons and finally clears it all to reach the empty
// page.
TEST_F(Pages, QueueEveryRowState)
{
    using std::chrono::seconds;
    // Running: an inbound folder, a send waiting for acceptance, a send under way, a paused send.
    OrderedMap<IncomingFile> files;
    // Four files in one folder, 4 million bytes each: the first two are complete and the others
    // stand at 1.3 million. The session has therefore received 8 + 2.6 = 10.6 of 16 million bytes.
    for (int i = 0; i < 4; ++i) {
        IncomingFile file;
        file.file.id = QStringLiteral("r%1").arg(i);
        file.file.fileName = QStringLiteral("IMG_%1.jpg").arg(2040 + i);
        file.file.relativePath = QStringLiteral("Fotos viaje/IMG_%1.jpg").arg(2040 + i);
        file.file.size = 4'000'000;
        file.received = i < 2 ? 4'000'000 : 1'300'000;
        files.insert(file.file.id, file);
    }
    // Has no relative path, so it sits beside the folder and not in it. Its size of zero also puts
    // a file into the tree for which a share of bytes received cannot be computed by division.
    IncomingFile loose;
    loose.file.id = QStringLiteral("r9");
    loose.file.fileName = QStringLiteral("léeme.txt");
    loose.file.size = 0;
    files.insert(loose.file.id, loose);
    engine.sessions.append(std::make_shared<ReceiveSession>(
        QStringLiteral("in1"), sender(QStringLiteral("Pixel de Ana"), QStringLiteral("aaaa"), TemDeviceType::mobile),
        std::move(files), folder.path()));
    // Matches the 1.3 million bytes already recorded for r2, and adds the speed, which the
    // session's files do not carry.
    engine.progress.add(
        {.fileId = QStringLiteral("r2"), .received = 1'300'000, .total = 4'000'000, .bytesPerSecond = 2'500'000});

    // Announces an outgoing transfer. Later events find it by the same id, so start() has to come
    // before sent(), a completion or a failure for that id. Each target gets the same fingerprint;
    // only the alias differs.
    const auto start = [&](const char *id, const QString &alias, QStringList names, qint64 total) {
        engine.sendStarted.add(TransferSendStarted{.sendId = QString::fromLatin1(id),
                                                   .target = sender(alias, QStringLiteral("0123456789abcdef")),
                                                   .fileNames = names,
                                                   .displayNames = names,
                                                   .totalBytes = total});
    };
    const auto sent = [&](const char *id, qint64 bytes, qint64 total, double speed) {
        engine.sendProgress.add(TransferSendProgress{.sendId = QString::fromLatin1(id),
                                                     .fileId = QStringLiteral("f"),
                                                     .fileName = QStringLiteral("presentación.key"),
                                                     .displayName = QStringLiteral("presentación.key"),
                                                     .sentBytes = bytes,
                                                     .totalBytes = total,
                                                     .bytesPerSecond = speed});
    };
    // No progress follows for this one, which is what leaves it waiting for acceptance.
    start("wait", QStringLiteral("Sala de reuniones"), {QStringLiteral("plano.pdf")}, 800'000);
    // The alias is the first twelve characters of the fingerprint that start() gives each target,
    // so this row shows a device known by nothing better than that.
    start("run", QStringLiteral("0123456789ab"), {QStringLiteral("presentación.key")}, 90'000'000);
    // A third of the file is sent, and the 60 million bytes left take ten seconds at 6 million a
    // second.
    sent("run", 30'000'000, 90'000'000, 6'000'000);
    start("pause", QStringLiteral("Portátil de Luis"), {QStringLiteral("presentación.key")}, 90'000'000);
    sent("pause", 60'000'000, 90'000'000, 1'000'000);
    // Being paused is not an event of the engine. It is read from the transfer controls under the
    // send's id, so this entry turns a send with ordinary progress into a paused one.
    controls->states.insert(QStringLiteral("pause"), {.cancelled = false, .paused = true});
    // Finished: sent, cancelled here, failed with a reason; received, cancelled by the sender, failed.
    start("done", QStringLiteral("Sala de reuniones"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, 4096);
    engine.sendCompleted.add({.sendId = QStringLiteral("done")});
    start("mine", QStringLiteral("Sala de reuniones"), {QStringLiteral("vídeo.mp4")}, 4096);
    // A cancelled send arrives as a failure too and differs only in its message, so the text
    // matters here.
    engine.sendFailed.add({.message = QStringLiteral("Bad state: cancelled"), .sendId = QStringLiteral("mine")});
    start("full", QStringLiteral("Portátil de Luis"), {QStringLiteral("copia.zip")}, 4096);
    // A message with prefixes in front of the reason and a second line after it, as opposed to the
    // bare one above.
    engine.sendFailed.add(
        {.message = QStringLiteral("Bad state: Exception: El disco del receptor está lleno\nat upload"),
         .sendId = QStringLiteral("full")});
    // Adds a received transfer to the history, finished the given time before the fake clock's
    // now. The three calls lie 90 seconds, three hours and two days back, so their ages are told
    // in different units and do not change with the day the test runs.
    const auto entry = [&](const char *id, TransferOutcome outcome, std::optional<QString> error, seconds ago) {
        TransferHistoryEntry history;
        history.sessionId = QString::fromLatin1(id);
        history.senderAlias = QStringLiteral("Pixel de Ana");
        history.senderDeviceType = QStringLiteral("mobile");
        history.fileNames = {QStringLiteral("recibos/enero.pdf"), QStringLiteral("recibos/febrero.pdf")};
        history.totalBytes = 2'400'000;
        history.outcome = outcome;
        history.error = std::move(error);
        history.finishedAt = clock.now - ago;
        engine.history.append(history);
    };
    entry("h1", TransferOutcome::completed, std::nullopt, seconds(90));
    entry("h2", TransferOutcome::cancelled, QStringLiteral("Cancelled by sender"), seconds(3 * 3600));
    entry("h3", TransferOutcome::failed, std::nullopt, seconds(2 * 86400));
    // The events are delivered by the event loop first; the tick then makes the queue take them
    // in. The other way round, the tick would come before there was anything to show.
    spin(20ms);
    clock.tick();

    // Given the same clock as the queue, so the ages on the rows are measured from the time the
    // history entries were built with.
    QueueViewModel screen(pageContext(container), navigation, [this] { return clock.now; });
    // Opens the inbound row and then the folder in it. Row keys are the direction and the session
    // id, here in:: and in1; a folder's key is built from its row's key, so equally named folders
    // in two rows open separately.
    screen.toggleRow(QStringLiteral("in::in1"));
    screen.toggleFolder(QueueViewModel::folderKey(QStringLiteral("in::in1"), 0, QStringLiteral("Fotos viaje")));
    // Tall enough for many rows, since a picture shows only what fits into the window.
    QmlScene scene(kScene, QSize(820, 1900));
    ASSERT_NE(scene.root(), nullptr);
    scene.call("show", {kQueuePage, QVariant::fromValue<QObject *>(&screen), false});
    expectNamedControls(scene);
    // As a screen reader reads the rows: every text is there, and a tile or a tree line says its texts once.
    EXPECT_EQ(textsMissingFromTree(&scene.view(), {kIconFamily, kFilledIconFamily}), QStringList());
    EXPECT_EQ(controlsRepeatedBelow(&scene.view()), QStringList());
    // Labels with an item count take the language at the model's next rebuild.
    everyLook(scene, [&](const QString &look) {
        clock.tick();
        save(scene, QStringLiteral("queue"), QStringLiteral("running-") + look);
    });
    // Reverses the order so that the finished rows come into view at the top for the next set of
    // pictures. It is toggled back afterwards, because the click below relies on the inbound row
    // being first.
    screen.toggleSort();
    everyLook(scene, [&](const QString &look) {
        clock.tick();
        save(scene, QStringLiteral("queue"), QStringLiteral("finished-") + look);
    });

    screen.toggleSort();
    const QList<QQuickItem *> pauses = QmlScene::findItems(scene.root(), QStringLiteral("pauseButton"));
    // With a single button the check that the names differ would prove nothing.
    ASSERT_GT(pauses.size(), 1);
    // Each row's button names the transfer it acts on after what it does ("Pause: vídeo.mp4").
    QStringList pauseNames;
    for (QQuickItem *pause : pauses) {
        const QString name = QAccessible::queryAccessibleInterface(pause)->text(QAccessible::Name);
        pauseNames << name;
        const QString action = pause->property("tooltip").toString();
        EXPECT_TRUE(name.startsWith(action + QStringLiteral(": ")) && name.size() > action.size() + 2)
            << name.toStdString();
    }
    // Duplicates are dropped first, so more than one name must be left: buttons that all named the
    // same transfer would come down to one.
    pauseNames.removeDuplicates();
    EXPECT_GT(pauseNames.size(), 1) << "rows are told apart";
    // The first button belongs to the inbound session, so the recorded call must be the inbound
    // one with that session's id. A send's button on top would record something else.
    scene.click(pauses.constFirst());
    EXPECT_EQ(controls->calls, QStringList{QStringLiteral("pauseInbound in1")});

    // From here the queue is emptied step by step. The fake's sessions and history are cleared
    // directly, clearFinished() removes the finished sends, and the sends still under way have to
    // end first.
    screen.setFilterIndex(QueueViewModel::Sent);
    engine.sessions.clear();
    engine.history.clear();
    screen.clearFinished();
    controls->states.clear();
    scene.click(QmlScene::findItems(scene.root(), QStringLiteral("cancelButton")).value(0));
    // Ends the three sends that were still running, by the same ids they were started with. They
    // turn into finished rows, which is why clearFinished() is needed a second time once the
    // events have been delivered.
    engine.sendFailed.add({.message = QStringLiteral("Bad state: cancelled"), .sendId = QStringLiteral("wait")});
    engine.sendFailed.add({.message = QStringLiteral("Bad state: cancelled"), .sendId = QStringLiteral("run")});
    engine.sendFailed.add({.message = QStringLiteral("Bad state: cancelled"), .sendId = QStringLiteral("pause")});
    spin(20ms);
    screen.clearFinished();
    EXPECT_TRUE(screen.empty());
    everyLook(scene,
              [&](const QString &look) { save(scene, QStringLiteral("queue"), QStringLiteral("empty-") + look); });
}

// A long expanded file tree scrolls under the wheel, and at its ends the wheel moves the page again.
TEST_F(Pages, QueueTreeHandsTheWheelBackAtItsEnds)
{
    // Forty files without a folder make one flat list, longer than the height the tree is given,
    // so it has to scroll by itself.
    OrderedMap<IncomingFile> files;
    for (int i = 0; i < 40; ++i) {
        IncomingFile file;
        file.file.id = QStringLiteral("r%1").arg(i);
        file.file.fileName = QStringLiteral("IMG_%1.jpg").arg(3000 + i);
        file.file.size = 1'000'000;
        files.insert(file.file.id, file);
    }
    engine.sessions.append(std::make_shared<ReceiveSession>(
        QStringLiteral("in1"), sender(QStringLiteral("Pixel de Ana"), QStringLiteral("aaaa"), TemDeviceType::mobile),
        std::move(files), folder.path()));
    spin(20ms);
    clock.tick();
    QueueViewModel screen(pageContext(container), navigation, [this] { return clock.now; });
    // Opening the row changes what the model lists, and the tick makes it rebuild before the page
    // is loaded.
    screen.toggleRow(QStringLiteral("in::in1"));
    clock.tick();
    // Short enough that the page itself scrolls past the open tree.
    QmlScene scene(kScene, QSize(820, 560));
    ASSERT_NE(scene.root(), nullptr);
    scene.call("show", {kQueuePage, QVariant::fromValue<QObject *>(&screen), false});
    // Layout has to settle first: the position of the tree and its content height are read next
    // and would otherwise be those of an unfinished page.
    spin(100ms);
    QQuickItem *tree = QmlScene::findItems(scene.root(), QStringLiteral("fileTree")).value(0);
    QQuickItem *page = QmlScene::findItems(scene.root(), QStringLiteral("queueList")).value(0);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(page, nullptr);
    // If the whole tree fitted, the wheel would move the page from the start and the checks below
    // would test nothing.
    ASSERT_GT(tree->property("contentHeight").toReal(), tree->height()) << "the tree scrolls by itself";
    // The middle of the tree in scene coordinates, worked out once. The pointer stays there for
    // each event, even after the page has moved beneath it.
    const QPointF over = tree->mapToScene(QPointF(tree->width() / 2, tree->height() / 2));
    // Sends one wheel event straight to the window. An angle of 120 is one notch of a common mouse
    // wheel, and a negative value scrolls down. The pixel delta is left empty, as with such a
    // mouse, and the pause lets the movement start before the next event.
    auto wheel = [&](int dy) {
        QWheelEvent event(over, scene.view().mapToGlobal(over), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&scene.view(), &event);
        spin(30ms);
    };
    const qreal pageTop = page->property("contentY").toReal();
    wheel(-120);
    EXPECT_GT(tree->property("contentY").toReal(), 0) << "the tree moves first";
    EXPECT_EQ(page->property("contentY").toReal(), pageTop);
    // Stops as soon as the tree reports its end. The limit of 60 turns keeps a tree that never
    // gets there from hanging the test, and the check after the loop then fails.
    for (int i = 0; i < 60 && !tree->property("atYEnd").toBool(); ++i)
        wheel(-120);
    ASSERT_TRUE(tree->property("atYEnd").toBool());
    wheel(-120);
    wheel(-120);
    // The page may glide rather than jump, so its position is polled instead of read once.
    EXPECT_TRUE(waitUntil([&] { return page->property("contentY").toReal() > pageTop; }))
        << "at its end the wheel moves the page";
}

// Shows the sheet before any progress has arrived, then with progress, then paused, and ends by
// cancelling from the page.
TEST_F(Pages, ProgressSheet)
{
    TransferProgressViewModel sheet(pageContext(container), navigation);
    QmlScene scene(kScene, QSize(900, 800));
    ASSERT_NE(scene.root(), nullptr);
    scene.call("show", {kTransferPage, QVariant::fromValue<QObject *>(&sheet), false});
    everyLook(scene,
              [&](const QString &look) { save(scene, QStringLiteral("transfer"), QStringLiteral("initial-") + look); });
    // 450 of 1200 million bytes is 37.5 percent, and the 750 million left take 60 seconds at 12.5
    // million a second.
    progress.add({.fileId = QStringLiteral("f1"),
                  .received = 450'000'000,
                  .total = 1'200'000'000,
                  .bytesPerSecond = 12'500'000});
    // The event reaches the view model through the event loop, so the controls are looked at only
    // after this turn.
    spin(20ms);
    expectNamedControls(scene);
    everyLook(scene,
              [&](const QString &look) { save(scene, QStringLiteral("transfer"), QStringLiteral("sheet-") + look); });
    scene.click(scene.item("pauseButton"));
    EXPECT_TRUE(sheet.paused());
    save(scene, QStringLiteral("transfer"), QStringLiteral("paused-light-es"));
    // Cancelling closes the sheet as well. The single pop also shows that nothing before it,
    // pausing included, had navigated.
    scene.click(scene.item("cancelButton"));
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("pop")});
}

} // namespace
