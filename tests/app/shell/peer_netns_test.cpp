/*
 * Drives the whole application against a second engine over a simulated network and checks what
 * both sides report. The fixture builds two linked hosts, starts the peer process on one and the
 * application on the other, and makes each learn the other's fingerprint before a test body
 * begins. Tests then act through the visible QML items, found by object name, while the peer is
 * steered by text commands and read back as lines of output. Nearly every step waits for a state
 * with a time limit, because the transfers and the user interface advance independently of the
 * test.
 */
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "features/send/send_view_model.h"
#include "i18n/translations.h"
#include "platform/secrets/memory_secret_store.h"
#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/app/shell/shell_harness.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/app_environment.h"
#include "tests/support/file_tree.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/support/run_task.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::EngineProcess;
using test::NetnsLab;
using test::NetnsScope;
using test::ShellHarness;
using test::treeOf;
using test::waitUntil;

constexpr auto kStep = 20s;      // one protocol step: a PIN question, a consent question, a completion
constexpr auto kDiscovery = 30s; // the peer sees the application
constexpr auto kTransfer = 60s;  // a few megabytes through the held link
constexpr auto kStill = 100ms;   // an item that has not moved for this long is where a person would tap it
const QString kSubnet = QStringLiteral("10.77.31");
const QString kAppIp = kSubnet + QStringLiteral(".1");
const QString kPeerIp = kSubnet + QStringLiteral(".2");
const QString kAppAlias = QStringLiteral("Cami");
const QString kPeerAlias = QStringLiteral("Dani");
// About 2 MB/s each way: the large file of a send takes a few seconds, long enough to watch and to cancel.
const QString kLinkRate = QStringLiteral("16mbit");
// At 16 Mbit/s, roughly 2,000,000 bytes a second, these 6,291,456 bytes need about 3.1 seconds.
// The size is a multiple of four, as randomBytes needs.
constexpr qsizetype kLargeSize = 6 * 1024 * 1024;

// Expected wording is read from the table the locale settings currently provide, so comparisons
// with on-screen text follow the language in use instead of hard-coding it.
const Translations &texts()
{
    return LocaleSettings::instance().providerTable();
}

// Creates missing parent folders first, so callers can pass nested paths. The fatal assertions
// require a void function and end only this helper; the calling test continues after a failure
// here.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same content on every run. The buffer is filled in whole 32-bit
    // words, so size must be a multiple of 4: the 6 MiB used here make 1,572,864 words and leave
    // no byte unset.
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// One tile of the queue list as it shows.
struct Tile
{
    // Borrowed from the list's scene, not owned. The other fields are copies taken at the same
    // moment and don't follow later changes of the item.
    QQuickItem *item = nullptr;
    QString rowId;
    QString subtitle;
    bool running = false;
    bool failed = false;
    double progress = 0;
};

// The application as a person runs it, in this process: its root over a real engine on host a, with its own
// HOME, XDG folders and temporary folder, in a window of its own; a peer engine "Dani" as a process on host b.
// The link between them is held to a few megabytes a second.
class AppWithPeer : public ::testing::Test
{
protected:
    // Order matters: the peer starts before this process changes its environment or enters host a,
    // and the application is built only after both changes. A failed or skipped set-up still goes
    // through TearDown, so members may be empty there.
    void SetUp() override
    {
        QString skipReason;
        m_lab = NetnsLab::createPair(QStringLiteral("a"), QStringLiteral("b"), kSubnet, &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        ASSERT_TRUE(m_appHome.isValid() && m_peerHome.isValid() && m_sources.isValid());
        for (const QString &host : {QStringLiteral("a"), QStringLiteral("b")})
            m_lab->limitRate(host, QStringLiteral("eth0"), kLinkRate);

        m_peer = std::make_unique<EngineProcess>(*m_lab, QStringLiteral("b"), m_peerHome.path(), kPeerAlias);
        const std::optional<QString> identity = m_peer->next(QStringLiteral("identity"), kStep);
        ASSERT_TRUE(identity) << m_peer->transcript().toStdString();
        // Fields are separated by spaces and counted from zero, so section 1 to 1 picks the second
        // word of the line.
        m_peerFingerprint = identity->section(QLatin1Char(' '), 1, 1);

        // The alias goes in through COMPUTERNAME before the application exists; findPeer below
        // searches for that same alias.
        m_environment.emplace(m_appHome.path(), std::vector{std::pair{"COMPUTERNAME", kAppAlias.toUtf8()}});
        // The harness is constructed while this scope is in force, which is what places the
        // application on host a rather than on the machine's own network.
        m_inA.emplace(m_lab->netns(QStringLiteral("a")));
        EngineSetup setup;
        setup.supportDir = m_appHome.filePath(QStringLiteral("support"));
        setup.receiveDir = receiveDir();
        setup.secrets = std::make_shared<MemorySecretStore>();
        m_app = std::make_unique<ShellHarness>(ShellHarness::Start::complete, std::move(setup), QSize(420, 900));
        ASSERT_TRUE(m_app->settleAt(routePaths::home));
        // Waiting until the peer has seen the application yields the fingerprint that the send
        // commands address, and ensures that no test starts before discovery has worked in that
        // direction.
        const std::optional<QString> app = m_peer->findPeer(kAppAlias, kDiscovery);
        ASSERT_TRUE(app) << "the peer never saw the application\n" << m_peer->transcript().toStdString();
        m_appFingerprint = *app;
    }

    // The application goes first, while its network scope still holds, and the lab outlives the
    // peer process running in it. The peer check is needed because a skipped set-up never creates
    // one; otherwise its exit code must be 0.
    void TearDown() override
    {
        m_app.reset();
        m_inA.reset();
        if (m_peer) {
            EXPECT_EQ(m_peer->quit(), 0) << m_peer->transcript().toStdString();
        }
        m_peer.reset();
        m_lab.reset();
        m_environment.reset();
    }

    QString receiveDir() const { return m_appHome.filePath(QStringLiteral("received")); }

    // The tiles the queue list shows now.
    QList<Tile> tiles() const
    {
        QList<Tile> shown;
        QQuickItem *list = m_app->visibleItem(QStringLiteral("queueList"));
        if (list == nullptr)
            return shown;
        // The list's delegates are children of its content item, alongside possible helper items.
        // Only visible children that have a rowId property count as tiles; a missing property
        // reads as an invalid variant.
        for (QQuickItem *item : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (!item->isVisible() || !item->property("rowId").isValid())
                continue;
            shown.append({item, item->property("rowId").toString(), item->property("subtitle").toString(),
                          item->property("running").toBool(), item->property("failed").toBool(),
                          item->property("progress").toDouble()});
        }
        return shown;
    }

    // Waits for a tile that `matches`; gives it, or none when none shows in time.
    template <typename Matches>
    std::optional<Tile> waitForTile(Matches matches, std::chrono::milliseconds limit = kStep) const
    {
        std::optional<Tile> found;
        waitUntil(
            [&] {
                // The assignment stores the match and has_value then yields true, ending the wait
                // in the same expression. On a timeout nothing was assigned, so the caller gets an
                // empty optional. The first match in child order wins.
                for (const Tile &tile : tiles())
                    if (matches(tile))
                        return (found = tile).has_value();
                return false;
            },
            limit);
        return found;
    }

    // Scrolls every list around `item` to show it and waits until it stays put (a card still laying out moves
    // what it holds), as a person would before tapping it; then taps it.
    void tap(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        QRectF last;
        QElapsedTimer still;
        still.start();
        ASSERT_TRUE(waitUntil([&] {
            scrollTo(item);
            const QRectF now = item->mapRectToScene(item->boundingRect());
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= kStill.count();
        })) << item->objectName().toStdString()
            << " never stopped moving";
        m_app->click(item);
    }

    static void scrollTo(QQuickItem *item)
    {
        // Walks from the innermost list outwards, so nested lists each bring the item into view.
        // The inherits test also accepts types derived from Flickable, such as ListView.
        for (QQuickItem *list = item->parentItem(); list != nullptr; list = list->parentItem()) {
            if (!list->inherits("QQuickFlickable"))
                continue;
            auto *content = list->property("contentItem").value<QQuickItem *>();
            // Measured in content coordinates, which don't depend on the current scroll position,
            // so repeated calls give the same target.
            const qreal centre = item->mapToItem(content, QPointF(0, item->height() / 2)).y();
            // Centres the item within the scrollable range. With a height of 600, content of 1000
            // and a centre at 900, the wish is 600 but the limit is 400, so 400 is set. Content
            // shorter than the list would give a negative limit; the max keeps it at 0, as
            // std::clamp needs a lower bound not above the upper.
            const qreal most = std::max(0.0, list->property("contentHeight").toReal() - list->height());
            list->setProperty("contentY", std::clamp(centre - list->height() / 2, 0.0, most));
        }
    }

    // Answers the consent card as a person would: `remember` ticks the box first.
    void acceptOnTheCard(bool remember)
    {
        ASSERT_TRUE(m_app->settleAt(routePaths::receive)) << m_peer->transcript().toStdString();
        QQuickItem *name = m_app->visibleItem(QStringLiteral("senderName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->property("text").toString(), kPeerAlias);
        if (remember) {
            QQuickItem *box = m_app->visibleItem(QStringLiteral("rememberBox"));
            tap(box);
            // Accepting waits until the tick has registered, so the answer can't go out before the
            // choice to remember the sender is in place.
            ASSERT_TRUE(waitUntil([&] { return box->property("checked").toBool(); }));
        }
        tap(m_app->visibleItem(QStringLiteral("acceptButton")));
    }

    std::string transcripts() { return m_peer ? m_peer->transcript().toStdString() : std::string(); }

    // Members are destroyed in reverse order, so the temporary folders declared here are removed
    // only after the peer and the application that use them are gone.
    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_appHome;
    QTemporaryDir m_peerHome;
    QTemporaryDir m_sources;
    std::unique_ptr<EngineProcess> m_peer;
    QString m_peerFingerprint;
    QString m_appFingerprint;
    std::optional<test::AppEnvironment> m_environment;
    std::optional<NetnsScope> m_inA;
    std::unique_ptr<ShellHarness> m_app;
};

TEST_F(AppWithPeer, AFolderIsAcceptedOverHomeAndARememberedSenderIsAcceptedWithoutAsking)
{
    const QString folder = m_sources.filePath(QStringLiteral("Fotos del viaje"));
    writeFile(folder + QStringLiteral("/notas.txt"), "hola desde Dani\n");
    writeFile(folder + QStringLiteral("/sub/más hondo/datos.bin"), randomBytes(kLargeSize));
    // The empty folder must be made by hand, because writeFile creates only the parents of files.
    // The tree comparison later covers it too.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/carpeta vacía")));
    // A QPointer turns null if the page is destroyed, so the comparisons below show that the very
    // same home page survived under the card, not a rebuilt one.
    QPointer<QQuickItem> home = m_app->root().stack()->pageAt(0);

    // The path contains spaces and is passed unquoted as the last argument. The two-argument form
    // of arg substitutes both in one pass, so a percent sign in a path wouldn't be expanded again.
    m_peer->command(QStringLiteral("send %1 %2").arg(m_appFingerprint, folder));
    ASSERT_TRUE(m_app->settleAt(routePaths::receive)) << transcripts();
    EXPECT_EQ(m_app->root().stack()->size(), 2);
    EXPECT_EQ(m_app->root().stack()->pageAt(0), home.data()) << "the card lies over the home page";
    EXPECT_EQ(m_app->visibleItem(QStringLiteral("shellScaffold")), home.data());
    acceptOnTheCard(true);
    ASSERT_TRUE(m_app->settleAt(routePaths::queue));

    // The receiving row moves on through the held link, then the finished transfer stays as a history row.
    const std::optional<Tile> receiving =
        waitForTile([](const Tile &tile) { return tile.running && tile.progress > 0 && tile.progress < 1; });
    ASSERT_TRUE(receiving) << transcripts();
    ASSERT_TRUE(m_peer->next(QStringLiteral("sent"), kTransfer)) << transcripts();
    const QString received = texts().queue.summary_received(kPeerAlias);
    const std::optional<Tile> done = waitForTile(
        [&](const Tile &tile) { return !tile.running && !tile.failed && tile.subtitle.startsWith(received); });
    ASSERT_TRUE(done) << transcripts();
    EXPECT_DOUBLE_EQ(done->progress, 1.0);
    EXPECT_TRUE(done->rowId.startsWith(QStringLiteral("hist::"))) << done->rowId.toStdString();
    EXPECT_EQ(treeOf(receiveDir() + QStringLiteral("/Fotos del viaje")), treeOf(folder));
    EXPECT_TRUE(m_app->container().notifier(trustedDevicesProvider)->isTrusted(m_peerFingerprint));

    // Trusted now: the next send lands without the card.
    const qsizetype cardsShown = m_app->pathsSeen().count(routePaths::receive);
    const QString note = m_sources.filePath(QStringLiteral("otra nota.txt"));
    writeFile(note, "otra vez\n");
    m_peer->command(QStringLiteral("send %1 %2").arg(m_appFingerprint, note));
    ASSERT_TRUE(m_peer->next(QStringLiteral("sent"), kStep)) << transcripts();
    // Only this entry is compared, since both folders also hold the tree from the first send.
    EXPECT_EQ(treeOf(receiveDir()).value(QStringLiteral("otra nota.txt")),
              treeOf(m_sources.path()).value(QStringLiteral("otra nota.txt")));
    EXPECT_EQ(m_app->pathsSeen().count(routePaths::receive), cardsShown);
    EXPECT_EQ(m_app->router().currentPath(), routePaths::queue);
}

TEST_F(AppWithPeer, ASendCancelledFromItsQueueRowEndsAsCancelledHereAndOnThePeer)
{
    const QString file = m_sources.filePath(QStringLiteral("grande.bin"));
    writeFile(file, randomBytes(kLargeSize));

    m_app->router().push(routePaths::send + QStringLiteral("?target=") + kPeerIp);
    ASSERT_TRUE(m_app->settleAt(routePaths::send));
    QQuickItem *page = m_app->visibleItem(QStringLiteral("sendPage"));
    ASSERT_NE(page, nullptr);
    auto *send = page->property("viewModel").value<SendViewModel *>();
    ASSERT_NE(send, nullptr);
    // The target must be discovered and the file ingested before canSend can be awaited; only then
    // is the button tapped.
    ASSERT_TRUE(waitUntil([&] { return !send->destinations()->targets().isEmpty(); }, kDiscovery));
    test::runTask(send->selection()->ingestPaths({file}));
    ASSERT_TRUE(waitUntil([&] { return send->destinations()->canSend(); }));
    tap(m_app->visibleItem(QStringLiteral("sendButton")));

    const std::optional<QString> question = m_peer->next(QStringLiteral("consent-request"), kStep);
    ASSERT_TRUE(question) << transcripts();
    // The session id from the peer's question is kept to match the failure line and the history
    // entry to this one transfer.
    const QString sessionId = question->section(QLatin1Char(' '), 1, 1);
    m_peer->command(QStringLiteral("consent accept"));
    ASSERT_TRUE(m_app->settleAt(routePaths::queue));
    const std::optional<Tile> sending =
        waitForTile([](const Tile &tile) { return tile.running && tile.progress > 0 && tile.progress < 1; });
    ASSERT_TRUE(sending) << transcripts();
    // The search is limited to the running tile, so exactly one cancel button is expected. It must
    // be tapped while the transfer lasts, about three seconds in all, which is why the link is
    // held back.
    const QList<QQuickItem *> buttons = test::QmlScene::findItems(sending->item, QStringLiteral("cancelButton"));
    ASSERT_EQ(buttons.size(), 1);
    tap(buttons.front());

    // Checks the exact wording as well as the failed flag, so a transfer that broke off for
    // another reason doesn't pass as cancelled by the user.
    const std::optional<Tile> cancelled = waitForTile([&](const Tile &tile) {
        return !tile.running && tile.failed && tile.subtitle == texts().queue.cancelled_by_you;
    });
    ASSERT_TRUE(cancelled) << transcripts();
    ASSERT_TRUE(m_peer->next(QStringLiteral("received-failed ") + sessionId, kStep)) << transcripts();
    const std::optional<QStringList> history =
        m_peer->list(QStringLiteral("history"), QStringLiteral("history-entry"), QStringLiteral("history-end"), kStep);
    ASSERT_TRUE(history) << transcripts();
    ASSERT_EQ(history->size(), 1) << history->join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(history->front().section(QLatin1Char(' '), 1, 1), sessionId);
    EXPECT_EQ(history->front().section(QLatin1Char(' '), 2, 2), QStringLiteral("cancelled"))
        << history->front().toStdString();
    EXPECT_FALSE(QFile::exists(m_peerHome.filePath(QStringLiteral("Downloads/Tembrel recibidos/grande.bin"))))
        << "a cancelled file is not left as if complete";
}

TEST_F(AppWithPeer, APinSetOnTheSettingsPageIsAskedOfThePeerAndTheWebReceiverAnswersAtTheCopiedAddress)
{
    m_app->router().push(routePaths::settings);
    ASSERT_TRUE(m_app->settleAt(routePaths::settings));

    // The web receiver: switched on, its row shows the address, a tap copies it, and the page answers there.
    tap(m_app->visibleItem(QStringLiteral("webReceiverRow")));
    const QString address = QStringLiteral("http://%1:54317").arg(kAppIp);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *row = m_app->visibleItem(QStringLiteral("webReceiverUrlRow"));
        return row != nullptr && row->property("value").toString() == address;
    }));
    tap(m_app->visibleItem(QStringLiteral("webReceiverUrlRow")));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == address; }));
    ASSERT_TRUE(waitUntil([&] { return m_app->visibleItem(QStringLiteral("snackBarMessage")) != nullptr; }));
    EXPECT_EQ(m_app->visibleItem(QStringLiteral("snackBarMessage"))->property("text").toString(),
              texts().settings.web_receiver_copied);

    // The address comes from the clipboard, so the request tests what was really copied, and curl
    // runs on host b, so it crosses the link. The -w format appends the status on a line of its
    // own, making the output end in "</html>", a line break and "200" when all is well.
    const std::unique_ptr<QProcess> curl =
        m_lab->start(QStringLiteral("b"), QStringLiteral("curl"),
                     {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"), QStringLiteral("-w"),
                      QStringLiteral("\n%{http_code}"), QGuiApplication::clipboard()->text()});
    // The 15 seconds exceed curl's own limit of 10, so a server that doesn't answer ends in curl's
    // exit code and error text rather than in a bare timeout here.
    ASSERT_TRUE(waitUntil([&] { return curl->state() == QProcess::NotRunning; }, 15s));
    const QString answer = QString::fromUtf8(curl->readAllStandardOutput());
    EXPECT_EQ(curl->exitCode(), 0) << curl->readAllStandardError().toStdString();
    EXPECT_EQ(answer.section(QLatin1Char('\n'), -1), QStringLiteral("200"));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("<!DOCTYPE html>"))) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("</html>")));

    // Requiring a PIN: switched on, then set through its dialog.
    tap(m_app->visibleItem(QStringLiteral("requirePinRow")));
    ASSERT_TRUE(waitUntil([&] { return m_app->visibleItem(QStringLiteral("pinRow")) != nullptr; }));
    tap(m_app->visibleItem(QStringLiteral("pinRow")));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = m_app->visibleItem(QStringLiteral("inputField"))) != nullptr; }));
    field->setProperty("text", QStringLiteral("4826"));
    tap(m_app->visibleItem(QStringLiteral("confirmButton")));
    // Both conditions are needed: the dialog's field has gone, and the row no longer shows the
    // text for no PIN. Only then is the peer told to send.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *row = m_app->visibleItem(QStringLiteral("pinRow"));
        return m_app->visibleItem(QStringLiteral("inputField")) == nullptr && row != nullptr &&
               row->property("value").toString() != texts().settings.set_pin_none;
    }));

    // The peer's send is asked for it: a wrong one is refused, the right one lets it through to the card.
    const QString note = m_sources.filePath(QStringLiteral("nota.txt"));
    writeFile(note, "con PIN\n");
    m_peer->command(QStringLiteral("send %1 %2").arg(m_appFingerprint, note));
    // The counter in the question tells the attempts apart: it is 0 at first and 1 after 1111 is
    // refused, so the second wait can't be met by the first question.
    ASSERT_TRUE(m_peer->next(QStringLiteral("pin-request wrong=0"), kStep)) << transcripts();
    m_peer->command(QStringLiteral("pin 1111"));
    ASSERT_TRUE(m_peer->next(QStringLiteral("pin-request wrong=1"), kStep)) << transcripts();
    m_peer->command(QStringLiteral("pin 4826"));
    // The card is awaited only after the right PIN. The box stays unticked, so this acceptance
    // covers the single transfer.
    acceptOnTheCard(false);
    ASSERT_TRUE(m_peer->next(QStringLiteral("sent"), kStep)) << transcripts();
    EXPECT_EQ(treeOf(receiveDir()).value(QStringLiteral("nota.txt")),
              treeOf(m_sources.path()).value(QStringLiteral("nota.txt")));
}

} // namespace
} // namespace tembrel
