/*
 * Checks which moves listenForAutomaticNavigation asks of the router when something is shared,
 * when consent is requested and when a transfer comes in. The fixture starts the listening in a
 * container with fake streams; a test adds an event, spins the event loop where a stream has to
 * deliver it, and compares the recorded moves. Moves are kept as text such as "go /send" or "push
 * /receive", so a comparison covers the kind of move as well as the place.
 */
#include "core/engine/transfer_service_providers.h"
#include "core/routing/auto_navigation.h"
#include "core/routing/routes.h"
#include "core/services/sharing/share_intent_service.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "platform/async/guard.h"
#include "platform/providers/provider_container.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// A router that only records the moves asked of it; its path is set by the test, or it cannot tell.
struct RecordingTarget : NavigationTarget
{
    QString path = routePaths::home;
    // Makes currentPath throw whatever path holds, as a router that is not ready would.
    bool unobtainable = false;
    // Kept in order of asking; the path is not changed by a move, so each test sets it itself.
    QStringList moves;

    QString currentPath() const override
    {
        if (unobtainable)
            throw std::runtime_error("router not ready");
        return path;
    }
    void go(const QString &location) override { moves.append(QStringLiteral("go ") + location); }
    void push(const QString &location) override { moves.append(QStringLiteral("push ") + location); }
};

// Only the id matters to these tests; the sender and the files are left empty.
std::shared_ptr<ReceiveSession> session(const QString &id)
{
    return std::make_shared<ReceiveSession>(id, SenderInfo{}, OrderedMap<IncomingFile>{}, QStringLiteral("/tmp"));
}

// The automatic navigations over fake share and transfer streams and the real consent queue.
struct Navigations : ::testing::Test
{
    // The streams are declared before the container, so they are still there when it is destroyed.
    BroadcastStream<ShareIntentEvent> shares;
    BroadcastStream<TransferRequest> incoming;
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
    int popups = 0;
    // A provider is used because the listening needs a Ref; its value means nothing. The number of
    // popups is asked through a function, so a test can change it after the listening has begun.
    Provider<int> listening{[this](const Ref &ref) {
        listenForAutomaticNavigation(ref, target, [this] { return popups; });
        return 0;
    }};
    ProviderContainer container{{
        shareIntentEventsProvider.overrideWith([this](const Ref &) { return shares.stream(); }),
        incomingTransferProvider.overrideWith([this](const Ref &) { return incoming.stream(); }),
    }};

    // Reading the provider builds it, and only that starts the listening.
    void SetUp() override { container.read(listening); }
    void TearDown() override { runTask(container.dispose()); }

    void askConsent(const QString &id)
    {
        // Spawned and not awaited: the request stays open until answerConsent is called later in
        // the same test.
        spawn(QStringLiteral("test"), container.notifier(receiveConsentProvider)->request(session(id)));
    }
    void answerConsent(const QString &id) { container.notifier(receiveConsentProvider)->accept(id); }
    // Hands over the moves and leaves the list empty, so each check sees only what happened since
    // the one before.
    QStringList takeMoves() { return std::exchange(target->moves, {}); }
};

} // namespace

TEST_F(Navigations, SharedFilesOrTextBecomeThePendingShareAndLeadToSend)
{
    // Files win over text in a mixed share: the two images are kept in their order and "look" is
    // dropped.
    shares.add({{{QStringLiteral("/pics/a.jpg"), SharedItemKind::image},
                 {QStringLiteral("look"), SharedItemKind::text},
                 {QStringLiteral("/pics/b.png"), SharedItemKind::image}}});
    spin(20ms);
    EXPECT_EQ(takeMoves(), QStringList{QStringLiteral("go /send")});
    const auto pending = container.read(pendingShareProvider);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->files, (QStringList{QStringLiteral("/pics/a.jpg"), QStringLiteral("/pics/b.png")}));
    EXPECT_FALSE(pending->text.has_value());

    // Without this the first share would still be pending, and the check that an empty share
    // leaves nothing would fail.
    container.notifier(pendingShareProvider)->clear();
    shares.add({{{QString(), SharedItemKind::text}, {QString(), SharedItemKind::file}}});
    spin(20ms);
    EXPECT_TRUE(takeMoves().isEmpty()) << "an empty share is ignored";
    EXPECT_FALSE(container.read(pendingShareProvider).has_value());

    // A link alone arrives as the text of the pending share.
    shares.add({{{QStringLiteral("https://example.org/x"), SharedItemKind::link}}});
    spin(20ms);
    EXPECT_EQ(takeMoves(), QStringList{QStringLiteral("go /send")});
    EXPECT_EQ(container.read(pendingShareProvider)->text, QStringLiteral("https://example.org/x"));
}

TEST_F(Navigations, ConsentRequestsPushReceiveExceptWhereExcluded)
{
    struct Case
    {
        QString path;
        bool unobtainable;
        bool pushes;
    };
    // A path that cannot be told still pushes, unlike the incoming transfers below, which then
    // stay where they are.
    const Case cases[] = {
        {routePaths::home, false, true},     {routePaths::send, false, true},
        {routePaths::receive, false, false}, {routePaths::onboarding, false, false},
        {routePaths::loading, false, false}, {QString(), true, true},
    };
    int id = 0;
    for (const Case &c : cases) {
        target->path = c.path;
        target->unobtainable = c.unobtainable;
        // This local name hides the session function inside the loop; askConsent still calls the
        // function.
        const QString session = QString::number(++id);
        askConsent(session);
        // There is no spin before this check, so the push has to happen within the request itself.
        EXPECT_EQ(takeMoves(), c.pushes ? QStringList{QStringLiteral("push /receive")} : QStringList{})
            << (c.unobtainable ? "unobtainable path" : c.path.toStdString());
        // Accepting empties the list, so the next case again starts from no open request. That
        // change of the list must not cause a move of its own.
        answerConsent(session);
        EXPECT_TRUE(takeMoves().isEmpty()) << "an emptied list moves nowhere";
    }
}

TEST_F(Navigations, IncomingTransferLeadsToQueueFromHomeOrSettingsWithoutPopups)
{
    struct Case
    {
        QString path;
        bool unobtainable;
        int popups;
        bool moves;
    };
    // A move needs all three: a known path, that path being home or settings, and no popup. Home
    // with one popup stays, and so does send with none.
    const Case cases[] = {
        {routePaths::home, false, 0, true},     {routePaths::settings, false, 0, true},
        {routePaths::home, false, 1, false},    {routePaths::settings, false, 2, false},
        {routePaths::queue, false, 0, false},   {routePaths::send, false, 0, false},
        {routePaths::receive, false, 0, false}, {QString(), true, 0, false},
    };
    for (const Case &c : cases) {
        target->path = c.path;
        target->unobtainable = c.unobtainable;
        popups = c.popups;
        // The same id is used in every case, so each event has to be judged afresh by the path and
        // popups of that moment.
        incoming.add(TransferRequest{session(QStringLiteral("s"))});
        spin(20ms);
        EXPECT_EQ(takeMoves(), c.moves ? QStringList{QStringLiteral("go /queue")} : QStringList{})
            << (c.unobtainable ? "unobtainable path" : c.path.toStdString()) << " with " << c.popups << " popups";
    }
}

TEST_F(Navigations, ValuesPresentBeforeListeningMoveNothing)
{
    // A second container is needed because SetUp has already started the listening in the
    // fixture's own.
    ProviderContainer late{{
        shareIntentEventsProvider.overrideWith([this](const Ref &) { return shares.stream(); }),
        incomingTransferProvider.overrideWith([this](const Ref &) { return incoming.stream(); }),
    }};
    // The consent list is filled before anyone listens, so the listener finds a request waiting;
    // only later changes may move the router.
    spawn(QStringLiteral("test"), late.notifier(receiveConsentProvider)->request(session(QStringLiteral("early"))));
    auto lateTarget = std::make_shared<RecordingTarget>();
    Provider<int> lateListening([&](const Ref &ref) {
        listenForAutomaticNavigation(ref, lateTarget, [] { return 0; });
        return 0;
    });
    late.read(lateListening);
    spin(20ms);
    EXPECT_TRUE(lateTarget->moves.isEmpty());
    // TearDown disposes only the fixture's container, so this one is disposed here, while its
    // target still exists.
    runTask(late.dispose());
}
