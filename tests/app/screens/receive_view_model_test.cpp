/*
 * Drives the receive view model without any QML and checks what it shows, whom it trusts and which
 * navigation moves it makes. A test queues a session with the consent notifier, opens a screen
 * over the same provider container, answers through the screen and then lets the event loop run.
 * An answer takes effect at once, but leaving the page is queued, so moves are read only after
 * that wait. The moves go to a recording fake, while a router tells the screen whether its page is
 * still on top. The task kept from each request gives the final answer: true for accepted, false
 * for rejected or timed out.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/records/device_type.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/utils/store_providers.h"
#include "features/receive/receive_view_model.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/qt_printers.h"
#include "tests/app/screens/fake_navigation.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// Builds a session with predictable files: ids f0, f1 and so on, each 1024 bytes larger than the
// one before, so two files come to 1024 + 2048 = 3072 bytes. Passing 0 gives an empty session that
// a test can fill by hand before requesting consent. The relative path is left unset here.
std::shared_ptr<ReceiveSession> session(const QString &id, const QString &alias, const QString &fingerprint,
                                        int files = 1)
{
    SenderInfo sender;
    sender.alias = alias;
    sender.deviceModel = QStringLiteral("Pixel 8");
    sender.deviceType = TemDeviceType::mobile;
    sender.fingerprint = fingerprint;
    OrderedMap<IncomingFile> entries;
    for (int i = 0; i < files; ++i) {
        IncomingFile entry;
        entry.file.id = QStringLiteral("f%1").arg(i);
        entry.file.fileName = QStringLiteral("photo%1.jpg").arg(i);
        entry.file.size = 1024 * (i + 1);
        entries.insert(entry.file.id, entry);
    }
    return std::make_shared<ReceiveSession>(id, sender, std::move(entries), QStringLiteral("/tmp"));
}

IncomingFile incoming(const TransferFile &file)
{
    IncomingFile entry;
    entry.file = file;
    return entry;
}

// Fixture whose container, consent queue and fake navigation are shared by the screens of one
// test. Members are initialised in declaration order, so the temporary folder must come before the
// store that has its path, and the store before the container that overrides the provider with it.
struct ReceiveHarness : ::testing::Test
{
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> store =
        std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));
    ProviderContainer container{{settingsStoreProvider.overrideWithValue(store)}};
    // Taken from the same container the screens get, so a change made through this notifier is
    // seen by the view model, and the reverse.
    std::shared_ptr<ReceiveConsentNotifier> consent = container.notifier(receiveConsentProvider);
    std::shared_ptr<TrustedDevicesNotifier> trusted = container.notifier(trustedDevicesProvider);
    std::shared_ptr<FakeNavigation> navigation =
        std::make_shared<FakeNavigation>(QStringList{QStringLiteral("/home"), QStringLiteral("/receive")});
    // The router the screens are shown by, "/receive" on top: a screen leaves only while its entry is there.
    std::shared_ptr<AppRouter> router =
        std::make_shared<AppRouter>(std::vector<RouteEntry>(), nullptr, QStringLiteral("/receive"));
    // In the order of the ask() calls: back() is the answer to the latest request and answers[0]
    // to the first. Running a task moves it out, so each one can be awaited once.
    std::vector<QCoro::Task<bool>> answers;
    std::vector<std::shared_ptr<ReceiveSession>> sessions;

    void SetUp() override { spin(20ms); } // the trusted list has loaded
    // Disposing is a task and has to finish while the store and the folder still exist; gtest
    // destroys the fixture's members only after this returns. The extra turn of the event loop
    // lets work that disposal queued run before that.
    void TearDown() override
    {
        runTask(container.dispose());
        spin(10ms);
    }

    // Queues a request and returns without waiting for its answer. The defaults give repeated
    // calls the same sender, so a test that has to tell senders apart passes its own alias and
    // fingerprint.
    std::shared_ptr<ReceiveSession> ask(const QString &id, const QString &alias = QStringLiteral("Ana"),
                                        const QString &fingerprint = QStringLiteral("aaaa"), int files = 1)
    {
        auto asked = session(id, alias, fingerprint, files);
        sessions.push_back(asked);
        answers.push_back(consent->request(asked));
        return asked;
    }
    // What the page factory hands the screen of the router's current entry.
    PageContext shown(ProviderContainer &over) const
    {
        return PageContext{&over, router, router->current().location, router->current().key};
    }
    // Several screens may be opened over one container. Each gets the key of the router entry that
    // is current at the time of the call, so the router must already show the right page.
    std::unique_ptr<ReceiveViewModel> open()
    {
        return std::make_unique<ReceiveViewModel>(shown(container), navigation);
    }
    // The view model leaves its page in a queued step. Without this turn of the event loop a check
    // for moves would see an empty list, whatever the answer was.
    static void afterFrame() { spin(10ms); }
};

// The page below decides where an accepted request ends. With /home or /settings below, the screen
// pops and then goes to /queue; with /send below it only pops, so the user stays on the page they
// were using.
TEST_F(ReceiveHarness, AcceptedRequestLeavesForTheQueueOnlyFromHomeOrSettings)
{
    struct Case
    {
        const char *below;
        QStringList moves;
        const char *endsAt;
    };
    const Case cases[] = {
        {"/home", {QStringLiteral("pop"), QStringLiteral("go /queue")}, "/queue"},
        {"/settings", {QStringLiteral("pop"), QStringLiteral("go /queue")}, "/queue"},
        {"/send", {QStringLiteral("pop")}, "/send"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.below);
        // Set anew for each case, because the previous one has already popped /receive from the
        // stack. The recorded moves are cleared for the same reason.
        navigation->stack = {QString::fromLatin1(c.below), QStringLiteral("/receive")};
        navigation->moves.clear();
        // The path is part of the id, giving s-/home, s-/settings and s-/send, so no two cases
        // share a session id.
        ask(QStringLiteral("s-") + QString::fromLatin1(c.below));
        auto screen = open();
        ASSERT_TRUE(screen->hasRequest());
        screen->accept(screen->sessionId());
        EXPECT_TRUE(navigation->moves.isEmpty()) << "nothing moves inside the consent queue's notification";
        afterFrame();
        EXPECT_EQ(navigation->moves, c.moves);
        EXPECT_EQ(navigation->currentPath(), QString::fromLatin1(c.endsAt));
    }
}

// Rejecting never leads to the queue. The same screen is used for both halves: after its first
// leave it must still notice a new request and be able to leave again, this time with no page
// below to pop to.
TEST_F(ReceiveHarness, RejectedRequestOnlyPopsOrGoesHomeWhenAlone)
{
    ask(QStringLiteral("s1"));
    auto screen = open();
    screen->reject(QStringLiteral("s1"));
    afterFrame();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("pop")});
    // Running the stored task shows that the sender's side really got the refusal, apart from what
    // the screen did.
    EXPECT_FALSE(runTask(std::move(answers.back())));

    navigation->stack = {QStringLiteral("/receive")};
    navigation->moves.clear();
    ask(QStringLiteral("s2"));
    screen->reject(QStringLiteral("s2"));
    afterFrame();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("go /home")});
}

// With nothing below there is no pop first: the move goes straight to /queue, where the rejected
// counterpart goes to /home.
TEST_F(ReceiveHarness, ReceiveAsOnlyPageGoesToTheQueueWhenAccepted)
{
    navigation->stack = {QStringLiteral("/receive")};
    ask(QStringLiteral("s1"));
    auto screen = open();
    screen->accept(QStringLiteral("s1"));
    afterFrame();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("go /queue")});
    EXPECT_TRUE(runTask(std::move(answers.back())));
}

// One accepted request is enough for the whole pass. The first answer causes no move because s2 is
// still waiting; when s2 is rejected the list is empty and the screen leaves as it would after an
// acceptance, with a pop and then /queue.
TEST_F(ReceiveHarness, AcceptThenRejectInOnePassNavigatesAsAccepted)
{
    ask(QStringLiteral("s1"), QStringLiteral("Ana"));
    ask(QStringLiteral("s2"), QStringLiteral("Luis"), QStringLiteral("bbbb"));
    auto screen = open();
    EXPECT_EQ(screen->senderName(), QStringLiteral("Ana"));
    screen->accept(QStringLiteral("s1"));
    afterFrame();
    EXPECT_TRUE(navigation->moves.isEmpty());
    EXPECT_EQ(screen->senderName(), QStringLiteral("Luis"));
    screen->reject(QStringLiteral("s2"));
    afterFrame();
    EXPECT_EQ(navigation->moves, (QStringList{QStringLiteral("pop"), QStringLiteral("go /queue")}));
}

// A request that arrives between the answer that emptied the list and the queued step that leaves keeps the
// screen, and the pass goes on: its navigation is still that of an accepted pass.
TEST_F(ReceiveHarness, ARequestArrivingBeforeTheLeaveKeepsTheScreen)
{
    ask(QStringLiteral("s1"));
    auto screen = open();
    screen->accept(QStringLiteral("s1"));
    // Asked before the event loop turns, so the leave queued by accepting s1 is still waiting when
    // s2 joins the list. That step has to look at the list again when it runs rather than trust
    // what was true when it was queued.
    ask(QStringLiteral("s2"), QStringLiteral("Luis"), QStringLiteral("bbbb"));
    afterFrame();
    EXPECT_TRUE(navigation->moves.isEmpty()) << navigation->moves.join(u',').toStdString();
    ASSERT_TRUE(screen->hasRequest());
    EXPECT_EQ(screen->senderName(), QStringLiteral("Luis"));
    screen->reject(QStringLiteral("s2"));
    afterFrame();
    EXPECT_EQ(navigation->moves, (QStringList{QStringLiteral("pop"), QStringLiteral("go /queue")}));
}

TEST_F(ReceiveHarness, OpenPopupKeepsThePageBelow)
{
    // The stack is the default /home below /receive, where accepting would normally go on to
    // /queue. The open popup alone takes that second move away.
    navigation->popups = 1;
    ask(QStringLiteral("s1"));
    auto screen = open();
    screen->accept(QStringLiteral("s1"));
    afterFrame();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("pop")});
}

TEST_F(ReceiveHarness, TimedOutRequestLeavesWithoutAnAnswerAndResetsTheBox)
{
    // A second container over the same store, whose consent notifier gives up after 50 ms, so the
    // timeout can really run out within the test. The screen must be opened over this container,
    // or it would watch the fixture's own queue.
    ProviderContainer quick{
        {settingsStoreProvider.overrideWithValue(store), receiveConsentProvider.overrideWith([](const Ref &) {
             return std::make_shared<ReceiveConsentNotifier>(50ms);
         })}};
    auto shortConsent = quick.notifier(receiveConsentProvider);
    auto first = session(QStringLiteral("s1"), QStringLiteral("Ana"), QStringLiteral("aaaa"));
    auto task = shortConsent->request(first);
    ReceiveViewModel screen(shown(quick), navigation);
    screen.setRememberDevice(true);
    // Waiting for the answer is what lets the 50 ms pass. A timeout answers false, just as a
    // rejection does.
    EXPECT_FALSE(runTask(std::move(task)));
    EXPECT_FALSE(screen.hasRequest());
    EXPECT_FALSE(screen.rememberDevice()) << "a ticked box must not carry over to another request";
    afterFrame();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("pop")});
    runTask(quick.dispose());
}

// The box belongs to the request on show, not to the screen. It is ticked for s1 and rejected,
// ticked again for s2 and accepted, and s3 is left open, so exactly one device, bbbb, may end up
// in the trusted list.
TEST_F(ReceiveHarness, RememberTrustsTheAcceptedSenderOnly)
{
    ask(QStringLiteral("s1"), QStringLiteral("Ana"), QStringLiteral("aaaa"));
    ask(QStringLiteral("s2"), QStringLiteral("Luis"), QStringLiteral("bbbb"));
    ask(QStringLiteral("s3"), QStringLiteral("Eva"), QStringLiteral("cccc"));
    auto screen = open();
    screen->setRememberDevice(true);
    screen->reject(QStringLiteral("s1"));
    EXPECT_FALSE(screen->rememberDevice()) << "the next request starts unticked";
    screen->setRememberDevice(true);
    screen->accept(QStringLiteral("s2"));
    // Trusting a device is a task of its own, so the list is read only after the event loop has
    // had time to finish it.
    spin(20ms);
    ASSERT_EQ(trusted->state().size(), 1);
    EXPECT_EQ(trusted->state().constFirst().fingerprint, QStringLiteral("bbbb"));
    EXPECT_EQ(trusted->state().constFirst().alias, QStringLiteral("Luis"));
    EXPECT_EQ(trusted->state().constFirst().deviceModel, QStringLiteral("Pixel 8"));
    EXPECT_EQ(trusted->state().constFirst().deviceType, QStringLiteral("mobile")) << "stored under its wire name";
    EXPECT_EQ(screen->senderName(), QStringLiteral("Eva"));
    EXPECT_EQ(screen->deviceType(), int(DeviceType::Mobile));
    EXPECT_FALSE(screen->rememberDevice());
}

// Answers carry the id of the request they were meant for. Here s1 is gone when the tap for it
// arrives, and by then s2 is on the card with another sender, so a tap applied to whatever is
// shown would accept and trust the wrong device.
TEST_F(ReceiveHarness, AnswerGoesToTheRequestTheCardShowed)
{
    ask(QStringLiteral("s1"), QStringLiteral("Ana"), QStringLiteral("aaaa"));
    ask(QStringLiteral("s2"), QStringLiteral("Luis"), QStringLiteral("bbbb"));
    auto screen = open();
    const QString shown = screen->sessionId();
    screen->setRememberDevice(true);
    // The shown request times out (here: answered elsewhere) before the tap lands.
    consent->reject(shown);
    screen->accept(shown);
    spin(20ms);
    EXPECT_FALSE(runTask(std::move(answers[0])));
    EXPECT_EQ(consent->state().size(), 1) << "the next request is not answered by a tap meant for another";
    EXPECT_TRUE(trusted->state().isEmpty());
}

// The default fingerprint aaaa is trusted beforehand, which is what the badge follows. Accepting
// with the box ticked must not add a second entry for it, so the list still holds one.
TEST_F(ReceiveHarness, TrustedSenderShowsTheBadge)
{
    runTask(trusted->trust(QStringLiteral("Ana"), std::nullopt, QStringLiteral("mobile"), QStringLiteral("aaaa")));
    ask(QStringLiteral("s1"));
    auto screen = open();
    EXPECT_TRUE(screen->trusted());
    screen->setRememberDevice(true);
    screen->accept(QStringLiteral("s1"));
    spin(20ms);
    EXPECT_EQ(trusted->state().size(), 1);
}

// At most five rows are listed. Seven files give 5 rows and an overflow text for 7 - 5 = 2, while
// exactly five give 5 rows and no text; the headline counts all the files in both cases.
TEST_F(ReceiveHarness, ListsFiveFilesAndCountsTheRest)
{
    const Translations &texts = LocaleSettings::instance().providerTable();
    for (const int files : {7, 5}) {
        SCOPED_TRACE(files);
        const QString id = QStringLiteral("s%1").arg(files);
        ask(id, QStringLiteral("Ana"), QStringLiteral("aaaa"), files);
        auto screen = open();
        EXPECT_EQ(screen->fileList().rowCount(), 5);
        EXPECT_EQ(screen->overflowText(), files == 7 ? texts.receive.plural_overflow(2) : QString());
        EXPECT_EQ(screen->headline(), texts.receive.plural_accept_files(files));
        // Empties the queue so that the next turn's screen shows its own request and not this one,
        // which would still be first in line.
        consent->reject(id);
    }
}

// Covers the texts for a sender without an alias and for files with and without a relative path.
// The two files are 512 bytes each, so the summary shows 1024 bytes as 1.0 KB.
TEST_F(ReceiveHarness, CardTexts)
{
    auto asked = session(QStringLiteral("s1"), QString(), QStringLiteral("aaaa"), 0);
    TransferFile named;
    named.id = QStringLiteral("a");
    named.fileName = QStringLiteral("song.mp3");
    named.relativePath = QString();
    named.size = 512;
    asked->files.insert(named.id, incoming(named));
    // A copy, so the size and the empty relative path carry over until they are replaced below.
    TransferFile nested = named;
    nested.id = QStringLiteral("b");
    nested.fileName = QStringLiteral("b.txt");
    nested.relativePath = QStringLiteral("docs/<b>b.txt</b>");
    asked->files.insert(nested.id, incoming(nested));
    sessions.push_back(asked);
    answers.push_back(consent->request(asked));
    auto screen = open();
    const Translations &texts = LocaleSettings::instance().providerTable();
    EXPECT_EQ(screen->senderName(), texts.receive.sender_fallback);
    EXPECT_EQ(screen->deviceModel(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(screen->summary(), texts.receive.summary(2, QStringLiteral("1.0 KB")));
    const auto &rows = screen->fileList().rows();
    ASSERT_EQ(rows.size(), 2);
    // Values are looked up by role name, so the checks keep working if the roles are put in
    // another order.
    constexpr qsizetype kName = ReceiveViewModel::kFileRoles.index("name");
    constexpr qsizetype kSubtitle = ReceiveViewModel::kFileRoles.index("subtitle");
    EXPECT_EQ(rows[0].values[kName], QStringLiteral("song.mp3")) << "an empty relative path lists the name";
    EXPECT_EQ(rows[0].values[kSubtitle], QStringLiteral("512 B"));
    // The relative path is kept character for character: markup in a sender's file name is neither
    // removed nor escaped by the model.
    EXPECT_EQ(rows[1].values[kName], QStringLiteral("docs/<b>b.txt</b>"));
}

// Leaving is tied to a request being answered or withdrawn, not to the list being empty. A screen
// opened too early or too late therefore stays where it is.
TEST_F(ReceiveHarness, OpenedWithNothingPendingStays)
{
    auto screen = open();
    EXPECT_FALSE(screen->hasRequest());
    afterFrame();
    EXPECT_TRUE(navigation->moves.isEmpty());
}

// A screen whose page has left the stack lives on while the page goes out, and still sees the consent queue. A
// request that comes and goes meanwhile is the new screen's to leave: the old one leaves the page below alone.
TEST_F(ReceiveHarness, ARetiredScreenLeavesThePageBelowAlone)
{
    // Leaves /send as the only entry, with a query that must survive. This test uses the router
    // itself for navigation instead of the fake, so a wrong pop would change a real stack.
    router->go(QStringLiteral("/send?target=fp-ana"));
    const std::shared_ptr<ScreenNavigation> moves = routerNavigation(router);
    // Pushing comes first, because shown() reads the key of the current entry. That gives each of
    // the two screens a key of its own although both pages have the path /receive.
    const auto pushed = [&] {
        router->push(QStringLiteral("/receive"));
        return std::make_unique<ReceiveViewModel>(shown(container), moves);
    };
    ask(QStringLiteral("s1"));
    auto retired = pushed();
    retired->accept(QStringLiteral("s1"));
    afterFrame();
    ASSERT_EQ(router->currentPath(), QStringLiteral("/send"));

    ask(QStringLiteral("s2"), QStringLiteral("Luis"), QStringLiteral("bbbb"));
    auto current = pushed();
    consent->reject(QStringLiteral("s2")); // or its sender withdrew it
    afterFrame();
    EXPECT_EQ(router->current().location.text(), QStringLiteral("/send?target=fp-ana"));
    // One entry is left when only the current screen has popped its page. Both screens saw s2 come
    // and go, and the retired one is still alive here.
    EXPECT_EQ(router->stack().size(), 1);
}

TEST_F(ReceiveHarness, GoneScreenDoesNotNavigate)
{
    ask(QStringLiteral("s1"));
    auto screen = open();
    screen->accept(QStringLiteral("s1"));
    // Destroyed between the answer and the queued leave, so that step has to find out that its
    // screen is gone.
    screen.reset();
    afterFrame();
    EXPECT_TRUE(navigation->moves.isEmpty());
}

} // namespace
