/*
 * Drives the send screen's view model and its selection and destinations models over real files on
 * disk, with discovery, pickers, drops and the transfer service replaced by fakes the test steers.
 * A test usually makes a screen, feeds it files or peers, lets the event loop turn until the model
 * has caught up, then reads rows, bar texts, notices or the calls the backend received. Much of
 * the work finishes in later turns of the loop, so results are awaited with waitFor or runTask
 * before they are read. The cache tests add a sweep of the temporary folder and count the bytes it
 * frees.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/native_channels/native_drop_receiver.h"
#include "core/services/sharing/share_intent_service.h"
#include "core/services/transfer/files/app_cache_sweep.h"
#include "i18n/translations.h"
#include "tests/app/qt_printers.h"
#include "tests/app/send/send_page_support.h"
#include "tests/app/send/send_screen_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;

namespace {

// The fixture base is built before `temp` and `picked` and destroyed after them, so the container
// is disposed only once both folders are gone. GoogleTest makes a new object for each test, so
// peers, notices and settings don't carry over.
class SendViewModelTest : public ::testing::Test, public SendScreenFixture
{
protected:
    // By the time this body runs, `home`, `temp` and `picked` already exist, so they lie outside
    // the folder named here. What is written to the temporary folder from now on lands in `temp`,
    // which is what lets the cache tests count exact bytes and expect an empty folder at the end.
    SendViewModelTest() { qputenv("TMPDIR", temp.path().toUtf8()); }
    // Left set, the variable would make the next test create its own folders under a directory
    // deleted with this fixture.
    ~SendViewModelTest() override { qunsetenv("TMPDIR"); }

    // Writes a file the user might pick and returns its path; `name` may lead into a subfolder.
    // The default content is five bytes, which the size sums in the tests count on. The file lies
    // outside `temp`, so clearing the cache doesn't touch or count it.
    QString file(const QString &name, const QByteArray &content = "12345")
    {
        return writeSource(picked.path(), name, content);
    }
    // Finds the column through the role name, so it keeps working if the roles are reordered.
    QStringList rowNames(SendViewModel &model) const
    {
        QStringList names;
        for (const KeyedRow &row : model.selection()->rows())
            names.append(row.values[SendSelectionModel::kRoles.index("name")].toString());
        return names;
    }
    // Holds the messages of the whole test so far, which is why later checks use last() or
    // contains() rather than comparing the full list.
    QStringList notices() const { return feedback->messages(); }

    // What clearing the cache from the settings page frees in this test's temporary folder.
    qint64 clearCache() const { return runTask(sweepAppCache(temp.path())); }
    // Skips entries added by path and gives only the texts the screen wrote itself. Take the list
    // while the model lives: the tests go on checking these paths after the screen is destroyed.
    QStringList listedTextPaths(const SendViewModel &model) const
    {
        QStringList paths;
        for (const SelectionEntry &entry : model.selection()->selection().entries()) {
            if (entry.ownedByScreen())
                paths.append(entry.file()->path);
        }
        return paths;
    }

    // Plays the system's temporary folder: the screen writes its texts here and clearCache()
    // sweeps it.
    QTemporaryDir temp;
    // Plays the user's own folders, which a sweep must leave alone.
    QTemporaryDir picked;
};

} // namespace

TEST_F(SendViewModelTest, CardColumnsFollowTheWidth)
{
    // Each pair sits on both sides of a threshold: 330 is the first width with three columns, 900
    // the first with five.
    EXPECT_EQ(SendViewModel::cardColumns(329), 2);
    EXPECT_EQ(SendViewModel::cardColumns(330), 3);
    EXPECT_EQ(SendViewModel::cardColumns(899), 3);
    EXPECT_EQ(SendViewModel::cardColumns(900), 5);
}

TEST_F(SendViewModelTest, PathsAreListedInOrderWithTheirNotice)
{
    auto model = screen();
    const QString a = file(QStringLiteral("a.jpg"));
    file(QStringLiteral("album/x.txt"));
    file(QStringLiteral("album/y.txt"));
    // A folder with nothing in it still counts as one entry, through its marker.
    QDir().mkpath(QDir(picked.path()).filePath(QStringLiteral("album/empty")));
    // An empty file is listed, with a dash where its size would stand.
    const QString b = file(QStringLiteral("b.pdf"), "");
    runTask(model->selection()->ingestPaths({a, QDir(picked.path()).filePath(QStringLiteral("album")), b}));
    // The folder takes a single row however much it holds, and the rows keep the order of the
    // paths given.
    EXPECT_EQ(rowNames(*model),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("album"), QStringLiteral("b.pdf")}));
    EXPECT_EQ(model->selection()->rows()[2].values[SendSelectionModel::kRoles.index("subtitle")].toString(),
              QStringLiteral("—"));
    // A file, a folder of three entries (its marker included), a file.
    EXPECT_EQ(notices(), QStringList{t().send.plural_files_added(5)});
    // The summary counts four items against the notice's five, because the marker of the empty
    // folder is not a file: a.jpg, x.txt and y.txt at 5 bytes each and b.pdf at 0 make 15 B.
    EXPECT_EQ(model->selection()->summary(), t().send.items_count(4, QStringLiteral("15 B")));

    // A path that doesn't exist gives a notice and leaves the three rows as they were.
    runTask(model->selection()->ingestPaths({QDir(picked.path()).filePath(QStringLiteral("gone"))}));
    EXPECT_EQ(notices().last(), t().send.no_readable_files);
    EXPECT_EQ(model->selection()->rows().size(), 3);
}

TEST_F(SendViewModelTest, TextsAreFilesOfTheirOwnAndRemovingOneDeletesOnlyIt)
{
    auto model = screen();
    // Two texts in a row: each its own file, listed as each is written.
    model->selection()->addText(QStringLiteral("  hola  "));
    model->selection()->addText(QStringLiteral("otra"));
    // addText() returns before its file is written, so the rows have to be awaited.
    ASSERT_TRUE(waitFor([&] { return model->selection()->rows().size() == 2; }));
    QList<SelectionEntry> entries = model->selection()->selection().entries();
    const auto contentOf = [](const SelectionEntry &entry) {
        QFile in(entry.file()->path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    // Either text may be written first, so the entries are put in a known order by content before
    // they are compared.
    if (contentOf(entries[0]) != "  hola  ")
        std::swap(entries[0], entries[1]);
    EXPECT_EQ(contentOf(entries[0]), "  hola  "); // as typed, not trimmed
    EXPECT_EQ(contentOf(entries[1]), "otra");
    const QString first = entries[0].file()->path;
    const QString second = entries[1].file()->path;
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("tembrel-text-")));
    // Two spaces, four letters and two spaces make 8 bytes. The notice is looked up anywhere in
    // the list because the other text's notice may come after it.
    EXPECT_TRUE(notices().contains(t().send.text_added(QStringLiteral("8 B"))));

    // A user's own "tembrel-" file in the temporary folder, added by path: removing its row leaves it alone.
    QFile own(QDir(temp.path()).filePath(QStringLiteral("tembrel-text-1.txt")));
    // The name has the same prefix as the screen's own texts and the file lies in the same folder,
    // so only ownership, not name or place, can tell them apart.
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("mine");
    own.close();
    runTask(model->selection()->ingestPaths({own.fileName()}));
    ASSERT_EQ(model->selection()->rows().size(), 3);

    // The user's file was added last, so it is row 2. Its row goes first, so the wait for the
    // owned text to disappear also gives a mistaken deletion of this file time to show.
    model->selection()->remove(model->selection()->rows()[2].id);
    model->selection()->remove(entries[0].id);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(first); }));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(own.fileName()));
    EXPECT_EQ(rowNames(*model), QStringList{QFileInfo(second).fileName()});
}

TEST_F(SendViewModelTest, APendingShareIsTakenOnce)
{
    container.notifier(pendingShareProvider)->set(IncomingShare{std::nullopt, {file(QStringLiteral("s.png"))}});
    auto model = screen();
    model->selection()->takePendingShare();
    ASSERT_TRUE(waitFor([&] { return model->selection()->rows().size() == 1; }));
    // Taking the share empties the provider, so another screen can't list the same files again.
    EXPECT_FALSE(container.read(pendingShareProvider));

    container.notifier(pendingShareProvider)->set(IncomingShare{QStringLiteral("texto"), {}});
    model->selection()->takePendingShare();
    EXPECT_TRUE(container.read(pendingShareProvider)); // this screen took its share already

    // The text was left pending, so a new screen takes it. A shared text only leads to a notice
    // and adds no row.
    auto other = screen();
    other->selection()->takePendingShare();
    EXPECT_EQ(notices().last(), t().send.text_share_not_supported);
    EXPECT_TRUE(other->selection()->rows().isEmpty());
}

TEST_F(SendViewModelTest, PickerResultsAndCancels)
{
    auto model = screen();
    const QString a = file(QStringLiteral("a.mov"), QByteArray(2048, 'a'));
    model->selection()->pickFiles();
    // The request reaches the picker in a later turn; `lastRequest` is worth reading only after
    // that.
    ASSERT_TRUE(waitFor([&] { return channels.picker->kinds.size() == 1; }));
    EXPECT_EQ(channels.picker->kinds[0], TEMBREL_PICK_FILES);
    // The empty path beside the real one is dropped, so one row appears.
    channels.picker->answer(channels.picker->lastRequest, {a, QString()});
    ASSERT_TRUE(waitFor([&] { return !model->selection()->rows().isEmpty(); }));
    // Values are read by position here: 1 is the size text, 2 the kind. 2048 bytes are 2 × 1024,
    // shown as 2.0 KB.
    EXPECT_EQ(model->selection()->rows()[0].values[1].toString(), QStringLiteral("2.0 KB"));
    EXPECT_EQ(model->selection()->rows()[0].values[2].toInt(), int(FileItemKind::Video));

    const qsizetype noticesBefore = feedback->pills.size();
    model->selection()->pickFolder();
    ASSERT_TRUE(waitFor([&] { return channels.picker->kinds.size() == 2; }));
    EXPECT_EQ(channels.picker->kinds[1], TEMBREL_PICK_FOLDER);
    channels.picker->answer(channels.picker->lastRequest, {});
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a wrong notice would appear.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(feedback->pills.size(), noticesBefore); // a cancel says nothing

    model->selection()->pickPhotos();
    ASSERT_TRUE(waitFor([&] { return channels.picker->kinds.size() == 3; }));
    EXPECT_EQ(channels.picker->kinds[2], TEMBREL_PICK_MEDIA);
    // The same file as in the first pick gets a second row: picks are not merged by path.
    channels.picker->answer(channels.picker->lastRequest, {QString(), a});
    ASSERT_TRUE(waitFor([&] { return model->selection()->rows().size() == 2; }));
}

TEST_F(SendViewModelTest, DropsOneAtATime)
{
    auto model = screen();
    const QString a = file(QStringLiteral("a.txt"));
    Q_EMIT channels.drop->entered();
    EXPECT_TRUE(model->selection()->dragging());
    Q_EMIT channels.drop->left();
    EXPECT_FALSE(model->selection()->dragging());

    // No usable path: the overlay goes at once and nothing is taken in.
    Q_EMIT channels.drop->entered();
    Q_EMIT channels.drop->dropped({QString()}, QPointF());
    EXPECT_FALSE(model->selection()->dragging());
    // Even a drop without usable paths may pass through processing, and a new drop is turned away
    // until that ends.
    ASSERT_TRUE(waitFor([&] { return !model->selection()->processing(); }));
    EXPECT_TRUE(feedback->pills.isEmpty());

    {
        // While `held` lives the first drop stays in processing, which gives the second one
        // something to collide with. The closing brace lets it finish.
        WorkersHeld held;
        Q_EMIT channels.drop->dropped({a}, QPointF());
        EXPECT_TRUE(model->selection()->processing());
        Q_EMIT channels.drop->entered(); // a second drag over the window while the first drop is taken in
        Q_EMIT channels.drop->dropped({a, a}, QPointF()); // ignored while the first is taken in
        EXPECT_FALSE(model->selection()->dragging()) << "the turned-away drop still ends its drag";
        spin(std::chrono::milliseconds(20));
        EXPECT_TRUE(model->selection()->processing());
    }
    EXPECT_FALSE(model->selection()->dragging());
    ASSERT_TRUE(waitFor([&] { return !model->selection()->processing(); }));
    // Had the second drop been queued instead of ignored, there would be three rows.
    EXPECT_EQ(model->selection()->rows().size(), 1);
}

TEST_F(SendViewModelTest, APictureArrivingAfterThePeerWasChosenShowsInTheBar)
{
    const DiscoveredDevice ana = fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"));
    showPeers({ana});
    auto model = screen(QStringLiteral("/send?target=fp-10.0.0.2"));
    ASSERT_TRUE(waitFor([&] { return model->destinations()->targets().size() == 1; }));
    EXPECT_FALSE(model->destinations()->peerAvatar().contains(QStringLiteral("imageData")));
    // The spy starts after the peer was chosen, so the choice itself isn't counted as a change.
    QSignalSpy changes(model->destinations(), &SendDestinationsModel::changed);
    avatarArrives(QStringLiteral("fp-10.0.0.2"), QByteArrayLiteral("\x89PNG picture"));
    EXPECT_TRUE(waitFor([&] { return changes.count() >= 1; }));
    EXPECT_EQ(model->destinations()->peerAvatar().value(QStringLiteral("imageData")).toByteArray(),
              QByteArrayLiteral("\x89PNG picture"));
}

TEST_F(SendViewModelTest, TheRouteTargetIsChosenOnceItsPeerIsVisible)
{
    const DiscoveredDevice ana = fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"));
    auto model = screen(QStringLiteral("/send?target=fp-10.0.0.2"));
    // No peer is visible yet, so the target must still be open after a few turns.
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(model->destinations()->targets().isEmpty());
    // Ana comes second, so taking the first visible peer would fail the test.
    showPeers({fakePeer(QStringLiteral("Bo"), QStringLiteral("10.0.0.3")), ana});
    ASSERT_TRUE(waitFor([&] { return model->destinations()->targets().size() == 1; }));
    EXPECT_EQ(model->destinations()->targets()[0], ana);
    EXPECT_EQ(model->destinations()->barCaps(), t().send.destination_selected);
    EXPECT_FALSE(model->destinations()->barOpensPicker());
    // A destination set by the route is fixed: the bar doesn't open the picker and choose() gives
    // no sheet.
    EXPECT_EQ(model->destinations()->choose(), nullptr);

    // Chosen before the peer appears: the route's target is not applied.
    auto other = screen(QStringLiteral("/send?target=10.0.0.9"));
    DevicePickerModel *sheet = other->destinations()->choose();
    ASSERT_NE(sheet, nullptr);
    sheet->toggle(ana.peerKey());
    sheet->confirm();
    showPeers({ana, fakePeer(QStringLiteral("Nine"), QStringLiteral("10.0.0.9"))});
    spin(std::chrono::milliseconds(30));
    EXPECT_EQ(other->destinations()->targets(), QList<DiscoveredDevice>{ana});
}

TEST_F(SendViewModelTest, TheLocalRoomAndThePickerSheet)
{
    auto model = screen();
    // With no peers there is no sheet to open: the caller gets null and the user a notice.
    EXPECT_EQ(model->destinations()->choose(), nullptr);
    EXPECT_EQ(notices().last(), t().send.no_devices_snackbar);

    const QList<DiscoveredDevice> three = {fakePeer(QStringLiteral("A"), QStringLiteral("10.0.0.2")),
                                           fakePeer(QStringLiteral("B"), QStringLiteral("10.0.0.3")),
                                           fakePeer(QStringLiteral("C"), QStringLiteral("10.0.0.4"))};
    showPeers({three[0]});
    DevicePickerModel *sheet = model->destinations()->choose();
    ASSERT_NE(sheet, nullptr);
    // One peer doesn't make a room; the option appears once the sheet has seen all three.
    EXPECT_FALSE(sheet->showLocalRoom());
    showPeers(three); // the sheet follows discovery while it is open
    ASSERT_TRUE(waitFor([&] { return sheet->showLocalRoom(); }));
    sheet->selectLocalRoom();
    sheet->confirm();
    EXPECT_EQ(model->destinations()->barMainLine(), t().send.plural_local_room(3));
    EXPECT_EQ(model->destinations()->barCaps(), t().send.room_premium_beta);
    EXPECT_EQ(model->destinations()->sendLabel(), t().send.plural_send_to(3));

    // Reopened: all three checked, the room unmarked; confirming unchanged makes them a plain choice.
    sheet = model->destinations()->choose();
    EXPECT_FALSE(sheet->localRoom());
    // Value 2 of a picker row is its check mark.
    for (const KeyedRow &row : sheet->peers()->rows())
        EXPECT_TRUE(row.values[2].toBool());
    // The same three peers are now described as selected devices, so the room is remembered from
    // how the choice was made and not worked out from who is in it.
    sheet->confirm();
    EXPECT_EQ(model->destinations()->barMainLine(), t().send.plural_devices_selected(3));
}

TEST_F(SendViewModelTest, SendingRefusalsAndSuccess)
{
    auto model = screen();
    // Both the destination and the files are missing here; the destination is asked for first.
    model->send();
    EXPECT_EQ(notices().last(), t().send.select_destination_first);

    const DiscoveredDevice ana = fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"));
    showPeers({ana});
    model->destinations()->choose()->toggle(ana.peerKey());
    // devicePicker() is the sheet choose() has just opened, with Ana already checked.
    model->destinations()->devicePicker()->confirm();
    model->send();
    EXPECT_EQ(notices().last(), t().send.select_files_first);

    // A platform file with a name and a size but no path is listed, yet can't be read, so send()
    // refuses it by name.
    runTask(model->selection()->ingestPlatformFiles({PickedFile{QString(), QStringLiteral("remoto.doc"), 4}}));
    model->send();
    ASSERT_TRUE(feedback->pills.last().error);
    EXPECT_TRUE(feedback->pills.last().message.startsWith(QStringLiteral("El archivo \"remoto.doc\"")));
    EXPECT_EQ(feedback->pills.last().detail, feedback->pills.last().message);
    // The refusal comes before the backend is called, so nothing is sent in part.
    EXPECT_TRUE(backend->calls.isEmpty());

    // Left in the list, the unreadable file would make the next send fail too.
    model->selection()->remove(model->selection()->rows()[0].id);
    runTask(model->selection()->ingestPaths({file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))}));
    // The screen moves to the queue at once; a send that ends after that shows no success notice.
    const qsizetype pillsBefore = feedback->pills.size();
    model->send();
    // The state changes within send() itself, so a second press finds canSend() false.
    EXPECT_TRUE(model->destinations()->sending());
    EXPECT_FALSE(model->destinations()->canSend());
    ASSERT_TRUE(waitFor([&] { return !model->destinations()->sending(); }));
    EXPECT_EQ(router->currentPath(), QStringLiteral("/queue"));
    EXPECT_EQ(feedback->pills.size(), pillsBefore) << feedback->pills.last().message.toStdString();

    // While the screen is still on the stack, it shows the success and clears what was sent.
    stayOnSend = true;
    auto shown = screen();
    shown->destinations()->choose()->toggle(ana.peerKey());
    shown->destinations()->devicePicker()->confirm();
    runTask(shown->selection()->ingestPaths({file(QStringLiteral("a.txt")), file(QStringLiteral("b.txt"))}));
    shown->send();
    ASSERT_TRUE(waitFor([&] { return !shown->destinations()->sending(); }));
    EXPECT_EQ(router->currentPath(), QStringLiteral("/send"));
    ASSERT_GT(feedback->pills.size(), pillsBefore);
    EXPECT_EQ(feedback->pills.last().message, QStringLiteral("✓ ") + t().send.plural_files_sent(2));
    EXPECT_TRUE(feedback->pills.last().success);
    // After a success shown on the screen both files and destination are cleared, ready for a new
    // send.
    EXPECT_TRUE(shown->selection()->rows().isEmpty());
    EXPECT_TRUE(shown->destinations()->targets().isEmpty());
}

TEST_F(SendViewModelTest, AScreenGoneMidSendLeavesTheSendRunning)
{
    // Keeps the call open until the test completes its `release`, so the screen can be destroyed
    // in the middle of the send.
    backend->autoRelease = false;
    // Failures are keyed by the peer's address.
    backend->failures.insert(QStringLiteral("10.0.0.2"), QStringLiteral("rechazado"));
    const DiscoveredDevice ana = fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"));
    showPeers({ana});
    auto model = screen(QStringLiteral("/send?target=10.0.0.2"));
    runTask(model->selection()->ingestPaths({file(QStringLiteral("a.txt"))}));
    // The route's target and the file arrive separately, and sending needs both.
    ASSERT_TRUE(waitFor([&] { return model->destinations()->canSend(); }));
    model->send();
    ASSERT_TRUE(waitFor([&] { return backend->calls.size() == 1; }));
    model.reset();
    backend->calls[0]->release->complete();
    // The running send is counted in the container, not in the view model, so it can be followed
    // after the screen is gone.
    ASSERT_TRUE(waitFor([&] { return container.read(sendJobsProvider)->running() == 0; }));
    // The notice joins the peer's alias and the reason, with no screen left to show it.
    EXPECT_EQ(feedback->pills.last().message, QStringLiteral("Ana: rechazado"));
}

// A failure is told also when the screen has left the stack but lives on (its page's exit transition).
TEST_F(SendViewModelTest, AFailureAfterTheScreenLeftIsStillTold)
{
    backend->autoRelease = false;
    backend->failures.insert(QStringLiteral("10.0.0.2"), QStringLiteral("rechazado"));
    showPeers({fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"))});
    auto model = screen(QStringLiteral("/send?target=10.0.0.2"));
    runTask(model->selection()->ingestPaths({file(QStringLiteral("a.txt"))}));
    ASSERT_TRUE(waitFor([&] { return model->destinations()->canSend(); }));
    model->send();
    ASSERT_TRUE(waitFor([&] { return backend->calls.size() == 1; }));
    // send() has already moved to the queue, while the model is still alive.
    EXPECT_FALSE(model->onRouterStack());
    backend->calls[0]->release->complete();
    ASSERT_TRUE(waitFor([&] { return container.read(sendJobsProvider)->running() == 0; }));
    ASSERT_FALSE(feedback->pills.isEmpty());
    EXPECT_EQ(feedback->pills.last().message, QStringLiteral("Ana: rechazado"));
    EXPECT_TRUE(feedback->pills.last().error);
}

TEST_F(SendViewModelTest, ClearingTheCacheLeavesTheTextsOfAnOpenScreenAlone)
{
    // Nobody holds this file, so a sweep may take it; its three bytes are what the first clearing
    // frees.
    const QString leftover = writeSource(temp.path(), QStringLiteral("tembrel-paste-1.txt"), "old");
    auto model = screen();
    model->selection()->addText(QStringLiteral("hola"));
    ASSERT_TRUE(waitFor([&] { return model->selection()->rows().size() == 1; }));
    // Read now, because the model that knows the path is destroyed further down.
    const QString text = listedTextPaths(*model).value(0);

    EXPECT_EQ(clearCache(), 3); // only the leftover
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(text));

    model.reset(); // the screen closed without sending: its texts are leftovers now
    // Closing the screen only gives up its hold on the text; the file stays until the sweep, which
    // frees the 4 bytes of "hola".
    EXPECT_EQ(clearCache(), 4);
    EXPECT_FALSE(QFileInfo::exists(text));
}

TEST_F(SendViewModelTest, ClearingTheCacheLeavesWhatARunningSendReadsAlone)
{
    // Compressed and uncompressed: the archive's folder, then the texts themselves, are what the send reads.
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "uncompressed");
        // The backend serves both passes, and the wait for exactly one call below would otherwise
        // count the first pass's call.
        backend->calls.clear();
        backend->autoRelease = false;
        backend->prefs.compressOnSend = compress;
        const DiscoveredDevice ana = fakePeer(QStringLiteral("Ana"), QStringLiteral("10.0.0.2"));
        showPeers({ana});
        auto model = screen(QStringLiteral("/send?target=10.0.0.2"));
        runTask(model->selection()->ingestPaths({file(QStringLiteral("a.txt"))}));
        model->selection()->addText(QStringLiteral("hola"));
        model->selection()->addText(QStringLiteral("adiós"));
        ASSERT_TRUE(
            waitFor([&] { return model->selection()->rows().size() == 3 && model->destinations()->canSend(); }));
        const QStringList texts = listedTextPaths(*model);
        ASSERT_EQ(texts.size(), 2);

        model->send();
        ASSERT_TRUE(waitFor([&] { return backend->calls.size() == 1; }));
        // A copy of the list, so the paths can still be checked after the screen is gone.
        const QList<SendFile> sent = backend->calls[0]->files;
        // Compressed, everything travels as one archive; otherwise a.txt and the two texts go as
        // three files.
        ASSERT_EQ(sent.size(), compress ? 1 : 3);
        EXPECT_EQ(clearCache(), 0);
        model.reset(); // the send goes on without its screen
        // With the screen gone, only the running send still protects these files, so it must hold
        // them itself.
        EXPECT_EQ(clearCache(), 0);
        for (const SendFile &read : sent)
            EXPECT_TRUE(QFileInfo::exists(read.path)) << read.path.toStdString();
        for (const QString &text : texts)
            EXPECT_TRUE(QFileInfo::exists(text)) << text.toStdString();

        backend->calls[0]->release->complete();
        ASSERT_TRUE(waitFor([&] { return container.read(sendJobsProvider)->running() == 0; }));
        // Once the send ends the texts are leftovers: 4 bytes for "hola" and 6 for "adiós", whose
        // ó takes two bytes in UTF-8. The sum is the same in both passes, so the archive is
        // already gone by then and adds nothing. a.txt lies in the user's folder and isn't
        // counted.
        EXPECT_EQ(clearCache(), 4 + QByteArray("adiós").size());
        // The second pass starts from this empty folder, so its sums aren't mixed with files of
        // the first.
        EXPECT_TRUE(QDir(temp.path()).isEmpty());
    }
}
