/*
 * Exercises the queue screen's view model over the queue providers, with a fake engine, clock,
 * controls and navigation beneath them. A test puts sessions, history entries or stream events
 * into the engine, then ticks the clock or runs the event loop so that the rows are rebuilt, and
 * reads the list by row id and role name. Row ids carry their origin as a prefix: in:: for
 * sessions, out:: for sends and hist:: for history. Screens opened in one test share its
 * container, which shows what belongs to a visit and what outlasts it.
 */
#include "core/engine/discovery_providers.h"
#include "core/engine/peer_directory.h"
#include "core/engine/queue/queue_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/utils/store_providers.h"
#include "features/queue/queue_view_model.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/core/engine/queue/fake_queue_engine.h"
#include "tests/app/qt_printers.h"
#include "tests/app/screens/fake_navigation.h"
#include "tests/app/screens/fake_transfer_controls.h"
#include "tests/support/peers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <tuple>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromLatin1(text));
    return out;
}

// Peers made with the default fingerprint look like one device. The avatar tests rely on this:
// they list a device with the same alias and fingerprint and expect it to match the row.
SenderInfo peer(const QString &alias, const QString &fingerprint = QStringLiteral("0123456789abcdef"))
{
    SenderInfo info;
    info.alias = alias;
    info.fingerprint = fingerprint;
    info.deviceType = TemDeviceType::desktop;
    return info;
}

struct QueueScreen : ::testing::Test
{
    // The overrides below capture this and read the engine and the clock, so those are declared
    // before the container and destroyed after it. The folder comes first because the store keeps
    // its file there.
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> store =
        std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));
    FakeQueueEngine engine;
    FakeQueueClock clock;
    std::shared_ptr<FakeTransferControls> controls = std::make_shared<FakeTransferControls>();
    std::shared_ptr<FakeNavigation> navigation = std::make_shared<FakeNavigation>();
    // The discovered devices start as an empty list; a test that wants a listed peer shows it
    // through peerDirectoryProvider.
    ProviderContainer container{{
        settingsStoreProvider.overrideWithValue(store),
        queueSourcesProvider.overrideWith([this](const Ref &) { return engine.sources(); }),
        queueClockProvider.overrideWith([this](const Ref &) { return clock.clock(); }),
        transferControlsProvider.overrideWithValue(std::shared_ptr<TransferControls>(controls)),
        discoveredDevicesProvider.overrideWithValue(QList<DiscoveredDevice>{}),
    }};

    void SetUp() override
    {
        // Reading the provider brings the queue up before a test adds its first event, and
        // deliver() then runs whatever that start has posted.
        container.read(queueBootstrapProvider);
        deliver();
    }
    // Screens are locals of the test bodies, so they are already gone when the container is
    // disposed, and the engine and clock it uses are still alive.
    void TearDown() override { runTask(container.dispose()); }

    static void deliver()
    {
        // Handling one event may post another that a pass no longer picks up, so a few passes run.
        // Nothing here waits for time to go by.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Each call is a new visit to the screen over the same container. The lambda reads clock.now
    // at every call, so an open screen follows later ticks; it also captures the fixture, which
    // must outlive the screen.
    std::unique_ptr<QueueViewModel> open()
    {
        return std::make_unique<QueueViewModel>(pageContext(container), navigation, [this] { return clock.now; });
    }

    // An inbound session of `files` files in one folder, `received` bytes of each stored.
    std::shared_ptr<ReceiveSession> receiving(const QString &id, int files, qint64 received = 0)
    {
        OrderedMap<IncomingFile> entries;
        for (int i = 0; i < files; ++i) {
            IncomingFile file;
            // Ids run s1-f0, s1-f1 and so on, and tests use them to find a file in the session.
            // The shared album path gives the tree its one folder.
            file.file.id = id + QStringLiteral("-f%1").arg(i);
            file.file.fileName = QStringLiteral("%1.bin").arg(i);
            file.file.relativePath = QStringLiteral("album/%1.bin").arg(i);
            file.file.size = 1000;
            file.received = received;
            entries.insert(file.file.id, file);
        }
        auto session = std::make_shared<ReceiveSession>(id, peer(QStringLiteral("Móvil")), std::move(entries),
                                                        QStringLiteral("/tmp"));
        // The engine and the caller hold the same session object, so a test can change bytes or
        // sizes through the returned pointer and see them after the next tick.
        engine.sessions.append(session);
        return session;
    }
    // A send enters as a stream event and is delivered at once, while receiving() and history()
    // only add to the engine's lists and leave the rebuild to the caller.
    void sending(const QString &id, QStringList names = {QStringLiteral("a.txt")})
    {
        engine.sendStarted.add(TransferSendStarted{.sendId = id,
                                                   .target = peer(QStringLiteral("Sala")),
                                                   .fileNames = names,
                                                   .displayNames = names,
                                                   .totalBytes = 100});
        deliver();
    }
    void history(const QString &id, qint64 finishedSecondsAgo)
    {
        TransferHistoryEntry entry;
        entry.sessionId = id;
        entry.senderAlias = QStringLiteral("Ana");
        entry.fileNames = {QStringLiteral("x.txt")};
        entry.totalBytes = 10;
        entry.outcome = TransferOutcome::completed;
        // The finish time counts back from the fake clock, so ages in the tests come out exact.
        entry.finishedAt = clock.now - std::chrono::seconds(finishedSecondsAgo);
        engine.history.append(entry);
    }
    static QStringList ids(const QueueViewModel &screen)
    {
        QStringList out;
        for (const KeyedRow &row : screen.list().rows())
            out.append(row.id);
        return out;
    }
    // Values are stored without their role numbers, starting at kFirstValueRole, so the role id
    // minus that constant is the index. An id with no row gives an invalid QVariant, which
    // converts to false and to an empty string.
    static QVariant role(const QueueViewModel &screen, const QString &id, const char *name)
    {
        const QList<QByteArray> names = screen.list().roleNames().values();
        const int roleId = screen.list().roleNames().key(name);
        for (const KeyedRow &row : screen.list().rows())
            if (row.id == id)
                return row.values.value(roleId - KeyedListModel::kFirstValueRole);
        return {};
    }
};

// Views drop or recreate delegates on resets, inserts and removals, which would lose their state
// at every refresh. A refresh where the same rows are still running must therefore reach them
// through dataChanged alone.
TEST_F(QueueScreen, RefreshTickOverRunningRowsOnlyChangesData)
{
    auto session = receiving(QStringLiteral("s1"), 3);
    sending(QStringLiteral("o1"));
    clock.tick();
    auto screen = open();
    screen->toggleRow(QStringLiteral("in::s1"));
    ASSERT_EQ(screen->list().rowCount(), 2);
    KeyedListModel *tree = screen->nodesOf(QStringLiteral("in::s1"));
    ASSERT_NE(tree, nullptr);

    // The spies are attached after the row is opened, so the signals of that opening are not
    // counted.
    QSignalSpy reset(&screen->list(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&screen->list(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&screen->list(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&screen->list(), &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&screen->list(), &QAbstractItemModel::dataChanged);
    QSignalSpy treeReset(tree, &QAbstractItemModel::modelReset);
    QSignalSpy treeInserted(tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy treeChanged(tree, &QAbstractItemModel::dataChanged);
    // Two of the three files get 400 bytes: 800 B of 3000, and 3000 / 1024 is shown as 2.9 KB.
    for (IncomingFile *file :
         {session->files.find(QStringLiteral("s1-f0")), session->files.find(QStringLiteral("s1-f1"))})
        file->received = 400;
    engine.sendProgress.add(TransferSendProgress{.sendId = QStringLiteral("o1"),
                                                 .fileId = QStringLiteral("f"),
                                                 .fileName = QStringLiteral("a.txt"),
                                                 .displayName = QStringLiteral("a.txt"),
                                                 .sentBytes = 50,
                                                 .totalBytes = 100,
                                                 .bytesPerSecond = 10});
    deliver();
    clock.tick();

    EXPECT_EQ(reset.count() + inserted.count() + removed.count() + moved.count(), 0);
    // The count is exact: two signals for two running rows, so a needless extra one fails. The
    // tree is held to at least one; its folder is closed, so the change lands on the folder's own
    // line.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(treeReset.count() + treeInserted.count(), 0);
    EXPECT_GE(treeChanged.count(), 1);
    EXPECT_EQ(screen->nodesOf(QStringLiteral("in::s1")), tree) << "the tree model stays the same object";
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "percentText"), QStringLiteral("50%"));
    EXPECT_EQ(role(*screen, QStringLiteral("in::s1"), "bytesText"), QStringLiteral("800 B / 2.9 KB"));
}

TEST_F(QueueScreen, FilterAndSort)
{
    receiving(QStringLiteral("s1"), 1);
    sending(QStringLiteral("o1"));
    sending(QStringLiteral("o2"));
    // A failed send counts as finished, so o2 sorts with the history entries while still matching
    // the Sent filter.
    engine.sendFailed.add(
        TransferSendFailed{.message = QStringLiteral("Bad state: x"), .sendId = QStringLiteral("o2")});
    deliver();
    history(QStringLiteral("h-old"), 500);
    history(QStringLiteral("h-new"), 5);
    clock.tick();
    // o2 failed now, h-new 5 s ago, h-old 500 s ago.
    struct Case
    {
        int filter;
        bool completedFirst;
        std::initializer_list<const char *> order;
    };
    // Sorting only swaps the running and the finished group; inside each the order stays, with
    // finished rows newest first. Active has no finished rows, so both settings give the same list
    // there.
    const Case cases[] = {
        {QueueViewModel::All, false, {"in::s1", "out::o1", "out::o2", "hist::h-new", "hist::h-old"}},
        {QueueViewModel::All, true, {"out::o2", "hist::h-new", "hist::h-old", "in::s1", "out::o1"}},
        {QueueViewModel::Active, false, {"in::s1", "out::o1"}},
        {QueueViewModel::Active, true, {"in::s1", "out::o1"}},
        {QueueViewModel::Sent, false, {"out::o1", "out::o2"}},
        {QueueViewModel::Sent, true, {"out::o2", "out::o1"}},
        {QueueViewModel::Received, false, {"in::s1", "hist::h-new", "hist::h-old"}},
        {QueueViewModel::Received, true, {"hist::h-new", "hist::h-old", "in::s1"}},
    };
    auto screen = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.completedFirst);
        screen->setFilterIndex(c.filter);
        // toggleSort() flips the current state, which carries over from the previous case, so it
        // is called only when the two differ.
        if (screen->sortCompletedFirst() != c.completedFirst)
            screen->toggleSort();
        EXPECT_EQ(ids(*screen), list(c.order));
    }
    // The first screen is still open with its last filter and sort set, so the defaults seen here
    // show that these belong to one screen and not to the container.
    auto again = open();
    EXPECT_EQ(again->filterIndex(), QueueViewModel::All) << "filter and sort start fresh with each visit";
    EXPECT_FALSE(again->sortCompletedFirst());
}

// The history row is a received one, so the Sent list is empty. Clearing stays on offer because it
// looks at all finished rows, not just at those the filter lets through.
TEST_F(QueueScreen, EmptyFilterStillOffersClear)
{
    history(QStringLiteral("h1"), 5);
    clock.tick();
    auto screen = open();
    screen->setFilterIndex(QueueViewModel::Sent);
    EXPECT_TRUE(screen->empty());
    EXPECT_TRUE(screen->canClear());
}

TEST_F(QueueScreen, ExpansionSurvivesLeavingAndReturning)
{
    receiving(QStringLiteral("s1"), 3);
    receiving(QStringLiteral("s2"), 1);
    clock.tick();
    {
        // The inner scope destroys this screen before the next one opens, so the expansion found
        // later must have been kept outside the view model.
        auto screen = open();
        screen->toggleRow(QStringLiteral("in::s1"));
        screen->toggleRow(QStringLiteral("in::s2"));
        screen->toggleFolder(QueueViewModel::folderKey(QStringLiteral("in::s1"), 0, QStringLiteral("album")));
        // Four lines are the open folder and its three files.
        EXPECT_EQ(screen->nodesOf(QStringLiteral("in::s1"))->rowCount(), 4);
        EXPECT_EQ(screen->nodesOf(QStringLiteral("in::s2")), nullptr) << "a row of one file never expands";
        EXPECT_FALSE(role(*screen, QStringLiteral("in::s2"), "expandable").toBool());
    }
    auto back = open();
    EXPECT_TRUE(role(*back, QStringLiteral("in::s1"), "expanded").toBool());
    KeyedListModel *tree = back->nodesOf(QStringLiteral("in::s1"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->rowCount(), 4);
    const QList<KeyedRow> &nodes = tree->rows();
    EXPECT_EQ(nodes[0].id, QStringLiteral("in::s1::0::album"));
    EXPECT_EQ(nodes[0].values[0], QStringLiteral("album"));
    EXPECT_EQ(nodes[1].values[0], QStringLiteral("0.bin"));
    EXPECT_EQ(nodes[1].values[1], 1) << "files of a folder one level in";
    // The id of a folder's line is also the key that toggleFolder() takes. Closing it leaves the
    // folder line alone, in the tree model fetched earlier.
    back->toggleFolder(nodes[0].id);
    EXPECT_EQ(tree->rowCount(), 1);
}

// An open screen updates its tree in place, while a new screen builds one from the current data.
// After each step both must agree line by line, so an update that misses a line or leaves an old
// value shows up against the fresh tree.
TEST_F(QueueScreen, TreeKeptAcrossUpdatesReadsAsAFreshOne)
{
    OrderedMap<IncomingFile> entries;
    // Two folders and a loose file let a folder open or close with other lines both above and
    // below it.
    for (const auto &[id, path, size] : {std::tuple{"a1", "album/a1.jpg", 1000},
                                         {"a2", "album/a2.jpg", 1000},
                                         {"b1", "books/b1.pdf", 5000},
                                         {"l", "loose.txt", 300}}) {
        IncomingFile file;
        file.file.id = QString::fromLatin1(id);
        file.file.relativePath = QString::fromLatin1(path);
        // The part after the last slash is the name; a path without a slash, such as loose.txt, is
        // taken whole.
        file.file.fileName = file.file.relativePath->section(u'/', -1);
        file.file.size = size;
        entries.insert(file.file.id, file);
    }
    auto session = std::make_shared<ReceiveSession>(QStringLiteral("s1"), peer(QStringLiteral("Móvil")),
                                                    std::move(entries), QStringLiteral("/tmp"));
    engine.sessions.append(session);
    clock.tick();
    const auto received = [&](const char *id, qint64 bytes) {
        session->files.find(QString::fromLatin1(id))->received = bytes;
    };
    const auto folder = [](const char *name) {
        return QueueViewModel::folderKey(QStringLiteral("in::s1"), 0, QString::fromLatin1(name));
    };
    auto screen = open();
    screen->toggleRow(QStringLiteral("in::s1"));

    // The steps build on each other and must keep this order: the second folder opens while the
    // first is open, and the first then closes above it, moving every line below.
    const struct
    {
        const char *step;
        std::function<void()> act;
    } steps[] = {
        {"a folder opens", [&] { screen->toggleFolder(folder("album")); }},
        {"bytes and a speed arrive",
         [&] {
             received("a1", 400);
             received("b1", 100);
             engine.progress.add(
                 {.fileId = QStringLiteral("b1"), .received = 100, .total = 5000, .bytesPerSecond = 50});
             deliver();
             clock.tick();
         }},
        {"a second folder opens below the first", [&] { screen->toggleFolder(folder("books")); }},
        {"the first folder closes above the second", [&] { screen->toggleFolder(folder("album")); }},
        {"a file completes",
         [&] {
             // The bytes now equal the size of 5000, so the line turns complete.
             received("b1", 5000);
             clock.tick();
         }},
        {"a tick where nothing moved", [&] { clock.tick(); }},
        {"the tree closes and opens again",
         [&] {
             // Two toggles end where they began, but the tree has been taken away and made again
             // in between, with its folders expected as they were.
             screen->toggleRow(QStringLiteral("in::s1"));
             screen->toggleRow(QStringLiteral("in::s1"));
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        // The new screen shares the container and so the expansion state, which is why the two
        // trees are comparable.
        const auto fresh = open();
        ASSERT_NE(screen->nodesOf(QStringLiteral("in::s1")), nullptr);
        // The model is looked up again in each step, because closing the row in the last step may
        // replace it.
        const QList<KeyedRow> &kept = screen->nodesOf(QStringLiteral("in::s1"))->rows();
        const QList<KeyedRow> &made = fresh->nodesOf(QStringLiteral("in::s1"))->rows();
        // The sizes are asserted, not just expected, since the loop indexes both lists by the same
        // number.
        ASSERT_EQ(kept.size(), made.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].id, made[i].id) << "line " << i;
            EXPECT_EQ(kept[i].values, made[i].values) << "line " << i << " " << made[i].id.toStdString();
        }
    }
}

// The files have no relative path and one name, so only their ids tell them apart. Line ids built
// from the name would collide and merge three files into one line.
TEST_F(QueueScreen, FilesOfOneNameInOnePlaceAreTwoLines)
{
    OrderedMap<IncomingFile> entries;
    for (const char *id : {"f1", "f2", "f3"}) {
        IncomingFile file;
        file.file.id = QString::fromLatin1(id);
        file.file.fileName = QStringLiteral("a.pdf");
        file.file.size = 100;
        entries.insert(file.file.id, file);
    }
    engine.sessions.append(std::make_shared<ReceiveSession>(QStringLiteral("s1"), peer(QStringLiteral("Móvil")),
                                                            std::move(entries), QStringLiteral("/tmp")));
    clock.tick();
    auto screen = open();
    screen->toggleRow(QStringLiteral("in::s1"));
    KeyedListModel *tree = screen->nodesOf(QStringLiteral("in::s1"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->rowCount(), 3);
    QSet<QString> ids;
    for (const KeyedRow &line : tree->rows()) {
        ids.insert(line.id);
        EXPECT_EQ(line.values[0], QStringLiteral("a.pdf"));
    }
    EXPECT_EQ(ids.size(), 3);
    clock.tick();
    EXPECT_EQ(tree->rowCount(), 3) << "the next tick keeps all three";
}

TEST_F(QueueScreen, FileNodeTexts)
{
    auto session = receiving(QStringLiteral("s1"), 2);
    // With a size of zero there is nothing to divide by: the line counts as complete at 100% with
    // an empty size text, though no byte was received.
    session->files.find(QStringLiteral("s1-f0"))->file.size = 0;
    // 255 of 1000 bytes is 25.5 %, the halfway case for the rounding.
    session->files.find(QStringLiteral("s1-f1"))->received = 255;
    clock.tick();
    auto screen = open();
    screen->toggleRow(QStringLiteral("in::s1"));
    screen->toggleFolder(QStringLiteral("in::s1::0::album"));
    const QList<KeyedRow> &nodes = screen->nodesOf(QStringLiteral("in::s1"))->rows();
    ASSERT_EQ(nodes.size(), 3);
    // name, depth, isFolder, expanded, complete, sizeText, percentText, progress, etaText
    EXPECT_TRUE(nodes[1].values[4].toBool()) << "an empty file is complete";
    EXPECT_EQ(nodes[1].values[5], QString());
    EXPECT_EQ(nodes[1].values[6], QStringLiteral("100%"));
    EXPECT_EQ(nodes[2].values[6], QStringLiteral("26%")) << "25.5 % rounds half away from zero";
    EXPECT_EQ(nodes[2].values[5], QStringLiteral("1000 B"));
}

TEST_F(QueueScreen, ControlsReachTheEngineWithTheRowsIds)
{
    receiving(QStringLiteral("s1"), 1);
    sending(QStringLiteral("o1"));
    sending(QStringLiteral("o2"));
    // A paused state makes pauseOrResume() resume. o1 has no entry, so its default state leads to
    // a pause.
    controls->states.insert(QStringLiteral("o2"), {.cancelled = false, .paused = true});
    controls->states.insert(QStringLiteral("s1"), {.cancelled = false, .paused = true});
    clock.tick();
    auto screen = open();
    EXPECT_TRUE(role(*screen, QStringLiteral("out::o2"), "paused").toBool());
    screen->pauseOrResume(QStringLiteral("out::o1"));
    screen->pauseOrResume(QStringLiteral("out::o2"));
    screen->pauseOrResume(QStringLiteral("in::s1"));
    // The prefix picks the outbound or inbound call and is cut off, so out::o1 reaches the
    // controls as cancelOutbound with o1.
    screen->cancel(QStringLiteral("out::o1"));
    screen->cancel(QStringLiteral("in::s1"));
    EXPECT_EQ(controls->calls, list({"pauseOutbound o1", "resumeOutbound o2", "resumeInbound s1", "cancelOutbound o1",
                                     "cancelInbound s1"}));

    controls->calls.clear();
    // The change shows in the row only after the tick, because the control states are read when
    // rows are rebuilt.
    controls->states.insert(QStringLiteral("o1"), {.cancelled = true, .paused = false});
    clock.tick();
    EXPECT_TRUE(role(*screen, QStringLiteral("out::o1"), "cancelled").toBool()) << "read again at each rebuild";
    screen->pauseOrResume(QStringLiteral("out::o1"));
    EXPECT_TRUE(controls->calls.isEmpty()) << "a cancelled send cannot be paused";
}

TEST_F(QueueScreen, ClearKeepsRunningRows)
{
    receiving(QStringLiteral("s1"), 1);
    sending(QStringLiteral("o1"));
    sending(QStringLiteral("o2"));
    // o2 is finished and so is the history row below; both must go, while s1 and o1 still run and
    // must stay.
    engine.sendCompleted.add(TransferSendCompleted{.sendId = QStringLiteral("o2")});
    deliver();
    history(QStringLiteral("h1"), 5);
    clock.tick();
    auto screen = open();
    EXPECT_TRUE(screen->canClear());
    screen->clearFinished();
    // The list is right without another tick, and clearing has also emptied the engine's history
    // exactly once.
    EXPECT_EQ(ids(*screen), list({"in::s1", "out::o1"}));
    EXPECT_FALSE(screen->canClear());
    EXPECT_EQ(engine.historyClears, 1);
}

TEST_F(QueueScreen, TileTexts)
{
    sending(QStringLiteral("o1"));
    history(QStringLiteral("h1"), 90);
    clock.tick();
    auto screen = open();
    const Translations &texts = LocaleSettings::instance().providerTable();
    // A send with no progress yet waits for the peer to accept. It already has the running dot and
    // 0%, a dash for the speed and an empty remaining time.
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "subtitle"), texts.queue.waiting_accept(QStringLiteral("Sala")));
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "speedText"), QStringLiteral("\u2014"));
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "etaText"), QString());
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "percentText"), QStringLiteral("0%"));
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "dot"), int(QueueViewModel::RunningDot));
    EXPECT_EQ(role(*screen, QStringLiteral("hist::h1"), "subtitle"),
              texts.queue.summary_received(QStringLiteral("Ana")) + QStringLiteral("  \u00B7  10 B  \u00B7  ") +
                  texts.common.time_minutes_ago(1));
    EXPECT_EQ(role(*screen, QStringLiteral("hist::h1"), "dot"), int(QueueViewModel::NoDot));
}

// The sender's kind is the one discovery lists now, as on every other screen; the row's own (from when the
// transfer began) serves only while discovery does not list the sender.
TEST_F(QueueScreen, AvatarKindFollowsTheListedSender)
{
    sending(QStringLiteral("o1"));
    auto screen = open();
    // Without a listing the row uses its own kind, and desktop maps to the laptop icon. A listed
    // server maps to the desktop icon below.
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "deviceType"), static_cast<int>(DeviceType::Laptop));
    DiscoveredDevice server = loopbackPeer(QStringLiteral("Sala"), QStringLiteral("0123456789abcdef"), 54317);
    server.deviceType = TemDeviceType::server;
    server.emoji = QStringLiteral("🚀");
    container.notifier(peerDirectoryProvider)->show({server});
    // No tick follows: the avatar must change as soon as the directory does.
    deliver();
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "deviceType"), static_cast<int>(DeviceType::Desktop));
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "emoji"), QStringLiteral("🚀"));
    server.deviceType = TemDeviceType::mobile;
    container.notifier(peerDirectoryProvider)->show({server});
    deliver();
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "deviceType"), static_cast<int>(DeviceType::Mobile));
}

// A sender discovery does not list shows the icon it would show listed: the row keeps the kind itself.
TEST_F(QueueScreen, AnUnlistedSenderShowsTheIconOfItsKind)
{
    for (const TemDeviceType kind : {TemDeviceType::mobile, TemDeviceType::desktop, TemDeviceType::web,
                                     TemDeviceType::headless, TemDeviceType::server, TemDeviceType::unknown}) {
        SCOPED_TRACE(TemDeviceTypeX::toWire(kind).toStdString() + (kind == TemDeviceType::unknown ? " (unknown)" : ""));
        SenderInfo sender = peer(QStringLiteral("Sala"));
        sender.deviceType = kind;
        // Assigning replaces the session of the previous round, so there is one inbound row each
        // time. Both ids are reused, so the rows must take on the new kind.
        engine.sessions = {std::make_shared<ReceiveSession>(QStringLiteral("s"), sender, OrderedMap<IncomingFile>{},
                                                            QStringLiteral("/tmp"))};
        engine.sendStarted.add(TransferSendStarted{.sendId = QStringLiteral("o"),
                                                   .target = sender,
                                                   .fileNames = list({"a"}),
                                                   .displayNames = {},
                                                   .totalBytes = 1});
        deliver();
        auto screen = open();
        // Both icons are read while the sender is unlisted and compared once it is listed with the
        // same kind.
        const QVariant unlistedIn = role(*screen, QStringLiteral("in::s"), "deviceType");
        const QVariant unlistedOut = role(*screen, QStringLiteral("out::o"), "deviceType");
        DiscoveredDevice listed = loopbackPeer(sender.alias, sender.fingerprint, 54317);
        listed.deviceType = kind;
        container.notifier(peerDirectoryProvider)->show({listed});
        deliver();
        EXPECT_EQ(unlistedIn, role(*screen, QStringLiteral("in::s"), "deviceType"));
        EXPECT_EQ(unlistedOut, role(*screen, QStringLiteral("out::o"), "deviceType"));
        // Emptying the directory lets the next kind start unlisted again.
        container.notifier(peerDirectoryProvider)->show({});
        deliver();
    }
}

TEST_F(QueueScreen, SpeedFollowsTheUnit)
{
    sending(QStringLiteral("o1"));
    engine.sendProgress.add(TransferSendProgress{.sendId = QStringLiteral("o1"),
                                                 .fileId = QStringLiteral("f"),
                                                 .fileName = QStringLiteral("a.txt"),
                                                 .displayName = QStringLiteral("a.txt"),
                                                 .sentBytes = 50,
                                                 .totalBytes = 100,
                                                 .bytesPerSecond = 1'250'000});
    deliver();
    clock.tick();
    auto screen = open();
    // The unit changes while the screen is open, with no new event or tick. 1'250'000 B/s is 10.0
    // Mbps in decimal bits and, divided by 1024 twice, 1.19, shown as 1.2 MB/s.
    runTask(container.notifier(speedUnitProvider)->setUnit(SpeedUnit::mbps));
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "speedText").toString(), QStringLiteral("10.0 Mbps"));
    runTask(container.notifier(speedUnitProvider)->setUnit(SpeedUnit::mbPerSec));
    EXPECT_EQ(role(*screen, QStringLiteral("out::o1"), "speedText").toString(), QStringLiteral("1.2 MB/s"));
}

TEST_F(QueueScreen, BackAndTheme)
{
    auto screen = open();
    // The fake router holds a single path, so there is nothing to pop and back goes to /home
    // instead.
    screen->back();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("go /home")});
    auto theme = container.notifier(themeModeProvider);
    screen->toggleTheme();
    // The toggle gives nothing to wait on here, so the loop spins briefly before the state is
    // read.
    spin(10ms);
    EXPECT_EQ(theme->state(), ThemeMode::dark) << "system counts as not dark";
    screen->toggleTheme();
    spin(10ms);
    EXPECT_EQ(theme->state(), ThemeMode::light);
}

} // namespace
