/*
 * Checks how the queue turns engine events, active sessions and history into rows, and when it
 * does so. The helpers build events and records with fixed peers; each queue test then drives a
 * harness of its own by publishing, delivering and firing timers by hand. Starts and ends of
 * transfers show on delivery, byte counts and speeds wait for a refresh tick, and file completions
 * share a one-shot timer. The last test leaves the harness and runs a real event loop timer.
 */
#include "core/i18n/locale_settings.h"
#include "tests/app/core/engine/queue/queue_fixture.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

SenderInfo peer(const char *alias, const char *fingerprint = "0123456789abcdef0123456789abcdef",
                TemDeviceType deviceType = TemDeviceType::mobile)
{
    SenderInfo info;
    info.alias = QString::fromUtf8(alias);
    info.fingerprint = QString::fromLatin1(fingerprint);
    info.deviceType = deviceType;
    info.port = 54317;
    info.protocol = QStringLiteral("http");
    return info;
}

// Without separate file names the display names serve for both; the test of blank names passes the
// two lists apart.
TransferSendStarted started(const char *sendId, QStringList displayNames, qint64 total, QStringList fileNames = {})
{
    return TransferSendStarted{.sendId = QString::fromLatin1(sendId),
                               .target = peer("Sala"),
                               .fileNames = fileNames.isEmpty() ? displayNames : fileNames,
                               .displayNames = displayNames,
                               .totalBytes = total};
}

// The file name is what follows the last slash: "dir/a.bin" gives "a.bin". Without a slash the
// search gives -1, so the cut starts at 0 and keeps the whole name.
TransferSendProgress sent(const char *sendId, const char *fileId, const char *displayName, qint64 bytes, qint64 size,
                          double speed)
{
    const QString name = QString::fromUtf8(displayName);
    return TransferSendProgress{.sendId = QString::fromLatin1(sendId),
                                .fileId = QString::fromLatin1(fileId),
                                .fileName = name.mid(name.lastIndexOf(u'/') + 1),
                                .displayName = name,
                                .sentBytes = bytes,
                                .totalBytes = size,
                                .bytesPerSecond = speed};
}

IncomingFile incoming(const char *id, const char *fileName, std::optional<QString> relativePath, qint64 size,
                      qint64 received = 0)
{
    IncomingFile file;
    file.file.id = QString::fromLatin1(id);
    file.file.fileName = QString::fromUtf8(fileName);
    file.file.relativePath = std::move(relativePath);
    file.file.size = size;
    file.received = received;
    return file;
}

std::shared_ptr<ReceiveSession> session(const char *sessionId, std::initializer_list<IncomingFile> files,
                                        SenderInfo sender = peer("Portátil", "fedcba9876543210",
                                                                 TemDeviceType::desktop))
{
    // Keyed by file id, so the files of one session need ids of their own; different sessions may
    // reuse them.
    OrderedMap<IncomingFile> map;
    for (const IncomingFile &file : files)
        map.insert(file.file.id, file);
    return std::make_shared<ReceiveSession>(QString::fromLatin1(sessionId), std::move(sender), std::move(map),
                                            QStringLiteral("/tmp/received"));
}

// The empty alias and the stored "tablet" are there on purpose: the history test checks what the
// row shows in their place.
TransferHistoryEntry entry(const char *sessionId, TransferOutcome outcome, QStringList fileNames, qint64 total,
                           Timestamp finishedAt, std::optional<QString> error = {})
{
    return TransferHistoryEntry{.sessionId = QString::fromLatin1(sessionId),
                                .senderDeviceType = QStringLiteral("tablet"),
                                .finishedAt = finishedAt,
                                .outcome = outcome,
                                .senderAlias = QString(),
                                .senderFingerprint = QStringLiteral("aabbccddeeff00112233"),
                                .fileNames = std::move(fileNames),
                                .totalBytes = total,
                                .destinationDir = QStringLiteral("/tmp/received"),
                                .error = std::move(error)};
}

QStringList ids(const QList<TransferRow> &rows)
{
    QStringList out;
    for (const TransferRow &row : rows)
        out.append(row.id);
    return out;
}

} // namespace

// No progress has come, so the row waits for acceptance with an empty tree, and without a speed it
// has no remaining time. File count and total are known already, from the start event.
TEST(QueueModel, StartsEmptyAndRecordsASendFromTheFirstEvent)
{
    QueueHarness q;
    EXPECT_TRUE(q.rows().isEmpty());
    q.engine.sendStarted.add(started("out-1", {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, 300));
    q.deliver();
    q.clock.tick();

    const auto row = q.row(QStringLiteral("out::out-1"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->awaitingAccept);
    EXPECT_EQ(row->status, RowStatus::sending);
    EXPECT_EQ(row->direction, RowDirection::outbound);
    EXPECT_EQ(row->progress, 0.0);
    EXPECT_TRUE(row->nodes.isEmpty());
    EXPECT_EQ(row->label, QStringLiteral("2 elementos"));
    EXPECT_EQ(row->peerAlias, QStringLiteral("Sala"));
    EXPECT_EQ(row->peerType, TemDeviceType::mobile);
    EXPECT_EQ(row->fileCount, 2);
    EXPECT_EQ(row->totalLabel, QStringLiteral("300 B"));
    EXPECT_EQ(row->outboundKey, QStringLiteral("out-1"));
    EXPECT_EQ(row->inboundSessionId, std::nullopt);
    EXPECT_EQ(row->bytesPerSecond, std::nullopt);
    EXPECT_EQ(row->eta(), std::nullopt);
}

TEST(QueueModel, OutboundProgressShowsOnlyAtTheNextTick)
{
    QueueHarness q;
    q.engine.sendStarted.add(started("out-1", {QStringLiteral("dir/a.bin"), QStringLiteral("b.bin")}, 3000));
    q.deliver();
    // The start of a send rebuilds on delivery, without a tick; this one is the base for the
    // counts below.
    ASSERT_EQ(q.rebuilds, 1);

    // Two files report in one burst: both count.
    q.engine.sendProgress.add(sent("out-1", "f1", "dir/a.bin", 500, 1000, 100.0));
    q.engine.sendProgress.add(sent("out-1", "f2", "b.bin", 250, 2000, 400.0));
    q.engine.sendProgress.add(sent("out-unknown", "f9", "x.bin", 1, 1, 1.0));
    q.deliver();
    // Delivery alone leaves the state as it was: the row still waits for acceptance and shows no
    // bytes until the tick.
    EXPECT_EQ(q.rebuilds, 1);
    EXPECT_TRUE(q.row(QStringLiteral("out::out-1"))->awaitingAccept);
    EXPECT_EQ(q.row(QStringLiteral("out::out-1"))->doneBytes, 0);

    q.clock.tick();
    const auto row = q.row(QStringLiteral("out::out-1"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->awaitingAccept);
    EXPECT_EQ(row->doneBytes, 750);
    // 500 + 250 = 750 bytes of 3000 make 0.25.
    EXPECT_DOUBLE_EQ(row->progress, 0.25);
    EXPECT_EQ(row->bytesPerSecond, 400.0);          // the latest event's speed
    // 2250 / 400 is 5.625 s, which rounds up to 6.
    EXPECT_EQ(row->eta(), std::chrono::seconds(6)); // 2250 bytes at 400 B/s
    ASSERT_EQ(row->nodes.size(), 2);
    EXPECT_EQ(row->nodes[0].name, QStringLiteral("dir"));
    EXPECT_EQ(row->nodes[0].children[0].doneBytes, 500);
    EXPECT_EQ(row->nodes[1].name, QStringLiteral("b.bin"));
    EXPECT_EQ(q.rows().size(), 1); // the unknown send made no row
}

// The receiving side differs from the sending side in its speed: here the speeds of the running
// files are added up, where a send shows that of its latest event.
TEST(QueueModel, InboundBytesAndSpeedsShowAtTicks)
{
    QueueHarness q;
    auto active = session("s1", {incoming("1", "a.jpg", QStringLiteral("fotos/a.jpg"), 1000),
                                 incoming("2", "b.jpg", QStringLiteral("fotos/b.jpg"), 1000),
                                 incoming("3", "c.jpg", QStringLiteral("fotos/c.jpg"), 1000, 1000)});
    // The session must be in the list before the event is delivered, because the rebuild reads the
    // rows from this list.
    q.engine.sessions = {active};
    q.engine.incoming.add(TransferRequest{active});
    q.deliver();
    ASSERT_EQ(q.rebuilds, 1);
    auto row = q.row(QStringLiteral("in::s1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label, QStringLiteral("fotos"));
    EXPECT_EQ(row->peerAlias, QStringLiteral("Portátil"));
    EXPECT_EQ(row->peerType, TemDeviceType::desktop);
    EXPECT_EQ(row->status, RowStatus::receiving);
    EXPECT_EQ(row->inboundSessionId, QStringLiteral("s1"));
    // Already counted without any progress event: the third file was received in full when the
    // session was built.
    EXPECT_EQ(row->doneBytes, 1000);
    EXPECT_EQ(row->fileCount, 3);

    // Changes the session that the engine list shares, as a running transfer would; the events
    // that follow carry the same counts along with the speeds.
    active->files.find(QStringLiteral("1"))->received = 600;
    active->files.find(QStringLiteral("2"))->received = 400;
    q.engine.progress.add(TransferProgress{QStringLiteral("1"), 600, 1000, 300.0});
    q.engine.progress.add(TransferProgress{QStringLiteral("2"), 400, 1000, 100.0});
    q.engine.progress.add(TransferProgress{QStringLiteral("3"), 1000, 1000, 900.0}); // a finished file has no speed
    q.deliver();
    EXPECT_EQ(q.rebuilds, 1);
    // The row is a snapshot from the last rebuild, so it keeps 1000 although the session now holds
    // 2000.
    EXPECT_EQ(q.row(QStringLiteral("in::s1"))->doneBytes, 1000);

    q.clock.tick();
    row = q.row(QStringLiteral("in::s1"));
    EXPECT_EQ(row->doneBytes, 2000);
    EXPECT_EQ(row->doneLabel, QStringLiteral("2.0 KB"));
    // 300 + 100; the 900 reported for the finished file is left out.
    EXPECT_EQ(row->bytesPerSecond, 400.0);
    // The result is rounded up, so 2.5 s reads as 3.
    EXPECT_EQ(row->eta(), std::chrono::seconds(3)); // 1000 bytes at 400 B/s: 2.5 s
    ASSERT_EQ(row->nodes.size(), 1);
    EXPECT_EQ(row->nodes[0].bytesPerSecond, 400.0);
    EXPECT_EQ(row->nodes[0].children[2].bytesPerSecond, std::nullopt);
}

// File completions do not rebuild by themselves: the first one starts a one-shot timer, those that
// follow while it runs join it, and its expiry does the one rebuild.
TEST(QueueModel, ABurstOfFileCompletionsCostsOneRebuild)
{
    QueueHarness q;
    for (int i = 0; i < 20; ++i)
        q.engine.fileCompleted.add(FileCompleted{});
    q.deliver();
    EXPECT_EQ(q.rebuilds, 0);
    ASSERT_EQ(q.clock.active(false).size(), 1u);
    EXPECT_EQ(q.clock.active(false).front()->interval, QueueNotifier::kFileDoneCoalescing);

    q.engine.fileCompleted.add(FileCompleted{}); // while the timer runs
    q.deliver();
    // Had the late event started a second timer, this would fire both and the count would be 2.
    q.clock.expireOneShots();
    EXPECT_EQ(q.rebuilds, 1);
    EXPECT_TRUE(q.clock.active(false).empty());

    // Once the timer has run out, the next completion starts a new one, so later files are not
    // lost.
    q.engine.fileCompleted.add(FileCompleted{});
    q.deliver();
    q.clock.expireOneShots();
    EXPECT_EQ(q.rebuilds, 2);
}

// Unlike file completions, these events are not merged: four in one delivery give four rebuilds.
// Ends of sends that never started are accepted too, and make no row.
TEST(QueueModel, StructuralEventsRebuildEachAlsoInOneBurst)
{
    QueueHarness q;
    q.engine.completed.add(TransferCompleted{QStringLiteral("s1")});
    q.engine.failed.add(TransferFailed{QStringLiteral("s2")});
    q.engine.sendCompleted.add(TransferSendCompleted{QStringLiteral("never-started")});
    q.engine.sendFailed.add(TransferSendFailed{QStringLiteral("boom"), QStringLiteral("never-started")});
    q.deliver();
    EXPECT_EQ(q.rebuilds, 4);
    EXPECT_TRUE(q.rows().isEmpty());
}

TEST(QueueModel, CompletedAndFailedSends)
{
    QueueHarness q;
    q.engine.sendStarted.add(started("ok", {QStringLiteral("a.bin"), QStringLiteral("b.bin")}, 3000));
    q.engine.sendStarted.add(started("bad", {QStringLiteral("c.bin")}, 10));
    q.engine.sendProgress.add(sent("ok", "f1", "a.bin", 1000, 1000, 0.0));
    // The files stand at 1000 + 1500 = 2500 of 3000 bytes when the send completes, so the full
    // count checked below has to come from the completion itself.
    q.engine.sendProgress.add(sent("ok", "f2", "b.bin", 1500, 2000, 800.0));
    q.deliver();
    const Timestamp finished = q.clock.now + 5s;
    // Moved before the end events are delivered, because the finishing time is taken from this
    // clock and not from the events.
    q.clock.now = finished;
    q.engine.sendCompleted.add(TransferSendCompleted{QStringLiteral("ok")});
    q.engine.sendFailed.add(TransferSendFailed{QStringLiteral("Bad state: cancelled"), QStringLiteral("bad")});
    q.deliver();

    const auto ok = q.row(QStringLiteral("out::ok"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, RowStatus::completed);
    EXPECT_EQ(ok->progress, 1.0);
    EXPECT_EQ(ok->doneBytes, ok->totalBytes);
    EXPECT_EQ(ok->doneLabel, ok->totalLabel);
    EXPECT_EQ(ok->finishedAt, finished);
    EXPECT_EQ(ok->bytesPerSecond, 800.0); // a finished send keeps its last speed
    EXPECT_EQ(ok->eta(), std::nullopt);
    EXPECT_FALSE(ok->awaitingAccept);
    ASSERT_EQ(ok->nodes.size(), 2);
    // Completion fills up the nodes as well: "b.bin" goes from 1500 to 2000. The nodes lose their
    // speed while the row keeps the last one.
    for (const TransferNode &node : ok->nodes) {
        EXPECT_EQ(node.doneBytes, node.totalBytes) << node.name.toStdString();
        EXPECT_EQ(node.bytesPerSecond, std::nullopt);
    }

    const auto bad = q.row(QStringLiteral("out::bad"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, RowStatus::failed);
    EXPECT_EQ(bad->error, QStringLiteral("Bad state: cancelled"));
    EXPECT_EQ(bad->finishedAt, finished);
    // Failure leaves the progress where it was, here at nothing, but ends the wait for acceptance.
    EXPECT_EQ(bad->progress, 0.0);
    EXPECT_FALSE(bad->awaitingAccept);
    EXPECT_EQ(ids(q.rows()), QStringList({QStringLiteral("out::ok"), QStringLiteral("out::bad")}));
}

// Rows come in three groups: sessions being received, sends, then history in the order the engine
// gives it. History rows carry neither an outbound key nor a session id, so they are not tied to a
// running transfer.
TEST(QueueModel, HistoryRowsFollowTheRunningOnes)
{
    QueueHarness q;
    const Timestamp at = q.clock.now - 1h;
    q.engine.history = {
        entry("h1", TransferOutcome::completed, {QStringLiteral("x.txt")}, 2048, at),
        entry("h2", TransferOutcome::cancelled, {QStringLiteral("d/1"), QStringLiteral("d/2")}, 30, at - 1min,
              QStringLiteral("Cancelled by sender")),
        entry("h3", TransferOutcome::timedOut, {}, 0, at - 2min),
        entry("h4", TransferOutcome::failed, {QStringLiteral("y")}, 5, at - 3min, QStringLiteral("disk full")),
    };
    // Neither the session nor the history has an event of its own here; the rebuild caused by the
    // send's start reads both lists.
    q.engine.sessions = {session("s1", {incoming("1", "a.bin", std::nullopt, 10)})};
    q.engine.sendStarted.add(started("o1", {QStringLiteral("b.bin")}, 5));
    q.deliver();

    EXPECT_EQ(ids(q.rows()),
              QStringList({QStringLiteral("in::s1"), QStringLiteral("out::o1"), QStringLiteral("hist::h1"),
                           QStringLiteral("hist::h2"), QStringLiteral("hist::h3"), QStringLiteral("hist::h4")}));
    const auto h1 = q.row(QStringLiteral("hist::h1"));
    EXPECT_EQ(h1->status, RowStatus::completed);
    EXPECT_EQ(h1->direction, RowDirection::inbound);
    EXPECT_EQ(h1->label, QStringLiteral("x.txt"));
    // With no alias stored, the row shows the first 12 characters of the fingerprint.
    EXPECT_EQ(h1->peerAlias, QStringLiteral("aabbccddeeff"));
    EXPECT_EQ(h1->peerType, TemDeviceType::unknown) << "a stored \"tablet\" reads as discovery reads it";
    EXPECT_EQ(h1->progress, 1.0);
    EXPECT_EQ(h1->doneBytes, 2048);
    EXPECT_EQ(h1->totalLabel, QStringLiteral("2.0 KB"));
    EXPECT_EQ(h1->finishedAt, at);
    EXPECT_EQ(h1->outboundKey, std::nullopt);
    EXPECT_EQ(h1->inboundSessionId, std::nullopt);
    ASSERT_EQ(h1->nodes.size(), 1);
    // An entry keeps the names and one total, not the size of each file, so the nodes have no
    // bytes while the row has 2048.
    EXPECT_EQ(h1->nodes[0].totalBytes, 0);

    const auto h2 = q.row(QStringLiteral("hist::h2"));
    EXPECT_EQ(h2->status, RowStatus::failed);
    // A cancelled transfer reads as failed, yet its progress is full: history rows have ended,
    // whatever the outcome.
    EXPECT_EQ(h2->progress, 1.0);
    EXPECT_EQ(h2->error, QStringLiteral("Cancelled by sender"));
    // Both names lie in "d", so the folder gives the label; with no names at all, as in h3, the
    // label is a count of zero.
    EXPECT_EQ(h2->label, QStringLiteral("d"));
    EXPECT_EQ(h2->fileCount, 2);
    EXPECT_EQ(q.row(QStringLiteral("hist::h3"))->status, RowStatus::failed);
    EXPECT_EQ(q.row(QStringLiteral("hist::h3"))->label, QStringLiteral("0 elementos"));
    EXPECT_EQ(q.row(QStringLiteral("hist::h4"))->status, RowStatus::failed);
}

TEST(QueueModel, ASessionMovedToHistoryBecomesAHistoryRow)
{
    QueueHarness q;
    auto active = session("s1", {incoming("1", "a.bin", std::nullopt, 10, 4)});
    q.engine.sessions = {active};
    q.engine.progress.add(TransferProgress{QStringLiteral("1"), 4, 10, 50.0});
    // This tick makes the row from the session list while the progress event is still queued;
    // after delivery the second tick shows the speed.
    q.clock.tick();
    q.deliver();
    q.clock.tick();
    EXPECT_EQ(q.row(QStringLiteral("in::s1"))->bytesPerSecond, 50.0);

    // The session leaves the list before the event arrives, as the rebuild on completion reads
    // both lists: if it were still there, the transfer would show twice.
    q.engine.sessions.clear();
    q.engine.history = {entry("s1", TransferOutcome::completed, {QStringLiteral("a.bin")}, 10, q.clock.now)};
    q.engine.completed.add(TransferCompleted{QStringLiteral("s1")});
    q.deliver();
    EXPECT_EQ(ids(q.rows()), QStringList({QStringLiteral("hist::s1")}));

    // The speed of a file whose session is gone is forgotten: a new session reusing its id starts without it.
    q.engine.sessions = {session("s2", {incoming("1", "b.bin", std::nullopt, 10, 1)})};
    q.clock.tick();
    // File id "1" is the same as in s1, whose speed was 50; a speed kept by file id alone would
    // turn up here.
    EXPECT_EQ(q.row(QStringLiteral("in::s2"))->bytesPerSecond, std::nullopt);
}

TEST(QueueModel, ClearHistoryKeepsRunningRows)
{
    QueueHarness q;
    q.engine.history = {entry("h1", TransferOutcome::completed, {QStringLiteral("x")}, 1, q.clock.now)};
    q.engine.sessions = {session("s1", {incoming("1", "a.bin", std::nullopt, 10)})};
    q.engine.sendStarted.add(started("run", {QStringLiteral("r.bin")}, 5));
    q.engine.sendStarted.add(started("done", {QStringLiteral("d.bin")}, 5));
    q.engine.sendStarted.add(started("lost", {QStringLiteral("l.bin")}, 5));
    // Started after the two sends that end, so clearing moves this one from fourth to second among
    // the sends. Its completion further down must still find it there.
    q.engine.sendStarted.add(started("later", {QStringLiteral("z.bin")}, 5));
    q.engine.sendCompleted.add(TransferSendCompleted{QStringLiteral("done")});
    q.engine.sendFailed.add(TransferSendFailed{QStringLiteral("refused"), QStringLiteral("lost")});
    q.deliver();
    // One session, four sends and one history entry.
    ASSERT_EQ(q.rows().size(), 6);

    const int before = q.rebuilds;
    q.notifier->clearHistory();
    // Clearing rebuilds within the call, without a delivery or a tick, and removes the ended
    // sends, failed or completed, together with the history.
    EXPECT_EQ(q.rebuilds, before + 1);
    EXPECT_EQ(q.engine.historyClears, 1);
    EXPECT_EQ(ids(q.rows()),
              QStringList({QStringLiteral("in::s1"), QStringLiteral("out::run"), QStringLiteral("out::later")}));

    // A record that is kept goes on receiving its events.
    q.engine.sendCompleted.add(TransferSendCompleted{QStringLiteral("later")});
    q.deliver();
    EXPECT_EQ(q.row(QStringLiteral("out::later"))->status, RowStatus::completed);
}

// A name can be missing in three ways: no value, an empty string or nothing but spaces. The last
// two are tried here, and must not give a blank label or a nameless node.
TEST(QueueModel, BlankRelativePathsAndDisplayNamesFallBackToTheFileName)
{
    QueueHarness q;
    // This path has a value, which is an empty string; that is not the same as the std::nullopt
    // used in other tests.
    q.engine.sessions = {session("s1", {incoming("1", "a.txt", QString(), 10)}),
                         session("s2", {incoming("1", "b.txt", QStringLiteral("   "), 10),
                                        incoming("2", "c.txt", QStringLiteral("dir/c.txt"), 10)})};
    q.engine.sendStarted.add(started("o", {QString()}, 5, {QStringLiteral("d.txt")}));
    q.deliver();
    // The helper derives the file name from the display name, which is empty here, so the file
    // name is set by hand afterwards.
    TransferSendProgress blank = sent("o", "f", "", 1, 5, 1.0);
    blank.fileName = QStringLiteral("d.txt");
    q.engine.sendProgress.add(blank);
    q.deliver();
    q.clock.tick();

    EXPECT_EQ(q.row(QStringLiteral("in::s1"))->label, QStringLiteral("a.txt"));
    EXPECT_EQ(q.row(QStringLiteral("in::s1"))->nodes[0].name, QStringLiteral("a.txt"));
    const auto s2 = q.row(QStringLiteral("in::s2"));
    EXPECT_EQ(s2->label, QStringLiteral("2 elementos"));
    ASSERT_EQ(s2->nodes.size(), 2);
    // The folder comes first although "b.txt" was listed before it: folders precede files in the
    // tree.
    EXPECT_EQ(s2->nodes[0].name, QStringLiteral("dir"));
    EXPECT_EQ(s2->nodes[1].name, QStringLiteral("b.txt"));
    const auto out = q.row(QStringLiteral("out::o"));
    EXPECT_EQ(out->label, QStringLiteral("d.txt"));
    ASSERT_EQ(out->nodes.size(), 1);
    EXPECT_EQ(out->nodes[0].name, QStringLiteral("d.txt"));
}

// A new interval replaces the repeating timer. One active timer before and one after show that the
// old handle was dropped, for two timers would refresh twice per tick.
TEST(QueueModel, RefreshTimerFollowsTheRefreshInterval)
{
    QueueHarness q;
    auto refreshing = q.clock.active(true);
    ASSERT_EQ(refreshing.size(), 1u);
    EXPECT_EQ(refreshing.front()->interval, refreshIntervalPeriod(RefreshInterval::balanced));

    runTask(q.container.notifier(refreshIntervalProvider)->setInterval(RefreshInterval::fluid));
    refreshing = q.clock.active(true);
    ASSERT_EQ(refreshing.size(), 1u);
    EXPECT_EQ(refreshing.front()->interval, refreshIntervalPeriod(RefreshInterval::fluid));
    q.clock.tick();
    // Counts the change and the tick together, so changing the interval does not rebuild by
    // itself.
    EXPECT_EQ(q.rebuilds, 1);
}

// Labels are made into text at a rebuild and stored in the row. A switch of language therefore
// leaves the old text in place until the next tick.
TEST(QueueModel, ALanguageSwitchChangesLabelsAtTheNextRebuild)
{
    QueueHarness q;
    q.engine.sendStarted.add(started("o", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 3));
    q.deliver();
    EXPECT_EQ(q.row(QStringLiteral("out::o"))->label, QStringLiteral("3 elementos"));

    LocaleSettings &texts = LocaleSettings::instance();
    ASSERT_EQ(runTask(texts.setLocale(AppLocale::en)), AppLocale::en);
    EXPECT_EQ(q.row(QStringLiteral("out::o"))->label, QStringLiteral("3 elementos"));
    q.clock.tick();
    EXPECT_EQ(q.row(QStringLiteral("out::o"))->label, QStringLiteral("3 items"));
    // The locale settings are one instance for the whole process, and other tests expect Spanish
    // labels, so the language has to be set back.
    runTask(texts.setLocale(AppLocale::es));
    q.clock.tick();
    EXPECT_EQ(q.row(QStringLiteral("out::o"))->label, QStringLiteral("3 elementos"));
}

TEST(QueueModel, DisposalStopsTimersAndEvents)
{
    auto q = std::make_unique<QueueHarness>();
    // Starts a one-shot timer, so that disposal meets a pending timer of each kind: this one and
    // the refresh timer.
    q->engine.fileCompleted.add(FileCompleted{});
    q->deliver();
    ASSERT_EQ(q->clock.active(false).size(), 1u);
    // Keeps the notifier alive past the disposal, so that its state can still be read at the end.
    auto notifier = q->notifier;
    // The harness disposes the container again in its destructor, so disposal has to bear a second
    // call.
    runTask(q->container.dispose());
    EXPECT_TRUE(q->clock.active(true).empty());
    EXPECT_TRUE(q->clock.active(false).empty());

    // Both events would rebuild at once in a live queue; here the count stays at 0 because nobody
    // listens any more.
    q->engine.sendStarted.add(started("o", {QStringLiteral("a")}, 1));
    q->engine.completed.add(TransferCompleted{QStringLiteral("s")});
    q->deliver();
    EXPECT_EQ(q->rebuilds, 0);
    EXPECT_TRUE(notifier->state().rows.isEmpty());
}

TEST(QueueModel, BootstrapCreatesTheModelOnceAndExpansionStartsEmpty)
{
    QueueHarness q;
    const auto first = q.container.notifier(queueRowsProvider);
    q.container.read(queueBootstrapProvider);
    q.engine.sendStarted.add(started("o", {QStringLiteral("a")}, 1));
    q.deliver();
    // The same notifier is compared by address, so a model made anew, which would have lost its
    // subscriptions and rows, fails the check.
    q.container.read(queueBootstrapProvider); // rebuilt after the change, the model stays
    EXPECT_EQ(q.container.notifier(queueRowsProvider), first);
    EXPECT_EQ(q.rows().size(), 1);
    EXPECT_TRUE(q.container.read(expandedTransfersProvider).isEmpty());
}

// The first two timeouts assign a new timer over the running one and the third resets it, so the
// timer object is destroyed while its own callback is on the stack. The queue does the like when a
// timeout leads to a new timer.
TEST(QueueClock, AnEventLoopTimerMayBeReplacedFromItsOwnTimeout)
{
    std::unique_ptr<QueueTimer> timer;
    int fired = 0;
    // Takes itself as an argument because a lambda cannot name itself; the callbacks refer to this
    // local, which outlives the loop below.
    const auto restart = [&](auto &self) -> void {
        timer = QueueClock::startEventLoopTimer(1ms, true, [&] {
            if (++fired < 3)
                self(self);
            else
                timer.reset();
        });
    };
    restart(restart);
    // Stops as soon as the third timeout has come; the limit of 500 rounds of 10 ms, about 5 s,
    // keeps a lost timer from hanging the test.
    for (int i = 0; i < 500 && fired < 3; ++i)
        spin(10ms);
    // Long enough for a 1 ms repeating timer to fire again, so a timer that survived its
    // replacement or the reset would push the count past 3.
    spin(20ms);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer);
}
