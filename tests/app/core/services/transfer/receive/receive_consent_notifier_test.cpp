/*
 * Exercises a queue that asks the user whether a transfer may be received, checking both sides a
 * caller sees: the open questions in state() and the yes or no that each request() task yields. A
 * question enters the list as soon as request() is called, and ends by an answer, a timeout, a
 * withdrawal of the session or dispose(). The tests therefore keep the returned task, end the
 * question, and only then run the task to read its result. Real timers are used with short limits,
 * so the waits depend on the event loop being spun.
 */
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "platform/providers/provider_container.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using tembrel::ConsentRequest;
using tembrel::IncomingFile;
using tembrel::OrderedMap;
using tembrel::ReceiveConsentNotifier;
using tembrel::ReceiveSession;
using tembrel::SenderInfo;
using tembrel::test::runTask;
using tembrel::test::spin;

namespace {

// Each call makes a new session object holding one file, f1. A test that asks twice about the same
// session, or withdraws it later, has to keep the pointer and not call this again.
std::shared_ptr<ReceiveSession> session(const QString &id)
{
    OrderedMap<IncomingFile> files;
    IncomingFile photo;
    photo.file.id = QStringLiteral("f1");
    photo.file.fileName = QStringLiteral("photo.jpg");
    photo.file.size = 10;
    files.insert(photo.file.id, photo);
    return std::make_shared<ReceiveSession>(id, SenderInfo{}, files, QStringLiteral("/receive"));
}

QStringList pendingIds(const ReceiveConsentNotifier &queue)
{
    QStringList ids;
    for (const ConsentRequest &question : queue.state())
        ids.append(question.sessionId);
    return ids;
}

// Counts state changes, so "does nothing" is checked as "tells nobody".
struct ChangeCounter
{
    // The listener captures this, so a counter must stay where it was built while it is
    // subscribed. Changes made before it was built are not counted, which is why its place within
    // a test matters.
    explicit ChangeCounter(ReceiveConsentNotifier &queue)
        : subscription(queue.addListener([this](const QList<ConsentRequest> &) { ++changes; }))
    {
    }
    // Declared before the subscription, so it is zero before the listener exists and outlives it
    // on destruction.
    int changes = 0;
    tembrel::Subscription subscription;
};

} // namespace

TEST(ReceiveConsentNotifier, WaitsFortyFiveSecondsByDefault)
{
    EXPECT_EQ(ReceiveConsentNotifier::kDefaultTimeout, 45s);
}

TEST(ReceiveConsentNotifier, TwoRequestsForOneSessionShareOneQuestion)
{
    ReceiveConsentNotifier queue;
    auto s = session(QStringLiteral("s1"));
    // Both requests are made before either result is read, so the second one meets a question that
    // is still open.
    auto first = queue.request(s);
    auto second = queue.request(s);
    ASSERT_EQ(pendingIds(queue), QStringList{QStringLiteral("s1")});
    const ConsentRequest &question = queue.state().front();
    EXPECT_EQ(question.request.session, s);
    EXPECT_EQ(question.request.session->files.keys(), QStringList{QStringLiteral("f1")});
    EXPECT_EQ(question.request.session->files.find(QStringLiteral("f1"))->file.fileName, QStringLiteral("photo.jpg"));

    queue.accept(QStringLiteral("s1"));
    EXPECT_TRUE(pendingIds(queue).isEmpty());
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
}

TEST(ReceiveConsentNotifier, AnsweringOneLeavesTheOthersInPlace)
{
    ReceiveConsentNotifier queue;
    auto a = queue.request(session(QStringLiteral("a")));
    auto b = queue.request(session(QStringLiteral("b")));
    auto c = queue.request(session(QStringLiteral("c")));
    // The middle question is answered first: removing from either end of the list would leave a
    // different pair than a, c.
    queue.reject(QStringLiteral("b"));
    EXPECT_EQ(pendingIds(queue), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_FALSE(runTask(std::move(b)));
    queue.accept(QStringLiteral("c"));
    queue.reject(QStringLiteral("a"));
    EXPECT_TRUE(runTask(std::move(c)));
    EXPECT_FALSE(runTask(std::move(a)));
}

// A real timer run, shortened: the same path as the 45 s one.
TEST(ReceiveConsentNotifier, NoDecisionInTimeAnswersNoAndLaterAnswersDoNothing)
{
    ReceiveConsentNotifier queue(150ms);
    auto answer = queue.request(session(QStringLiteral("s1")));
    EXPECT_EQ(pendingIds(queue).size(), 1);
    EXPECT_FALSE(runTask(std::move(answer), 5s));
    EXPECT_TRUE(pendingIds(queue).isEmpty());

    // Attached only after the timeout has taken the question away, so nothing but the late
    // accept() could raise the count.
    ChangeCounter counter(queue);
    queue.accept(QStringLiteral("s1"));
    EXPECT_EQ(counter.changes, 0);
}

TEST(ReceiveConsentNotifier, AnAnsweredQuestionIsNotTimedOutLater)
{
    ReceiveConsentNotifier queue(100ms);
    auto answer = queue.request(session(QStringLiteral("s1")));
    queue.accept(QStringLiteral("s1"));
    ChangeCounter counter(queue);
    // 250 ms is well past the 100 ms limit, so a timer that outlived the answer would have fired
    // by now and been counted.
    spin(250ms);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_TRUE(runTask(std::move(answer)));
}

TEST(ReceiveConsentNotifier, WithdrawalAnswersNoAndRemovesTheQuestion)
{
    ReceiveConsentNotifier queue;
    auto s = session(QStringLiteral("s1"));
    // A second open question shows that withdrawing s1 removes that one alone and leaves s2 open
    // for a normal yes.
    auto kept = queue.request(session(QStringLiteral("s2")));
    auto answer = queue.request(s);
    s->markWithdrawn();
    EXPECT_FALSE(runTask(std::move(answer)));
    EXPECT_EQ(pendingIds(queue), QStringList{QStringLiteral("s2")});
    queue.accept(QStringLiteral("s2"));
    EXPECT_TRUE(runTask(std::move(kept)));
}

TEST(ReceiveConsentNotifier, AWithdrawnSessionIsAnsweredNoAndNeverListed)
{
    ReceiveConsentNotifier queue;
    // Attached before the request, so even a question listed for a moment and removed again would
    // be counted.
    ChangeCounter counter(queue);
    auto s = session(QStringLiteral("s1"));
    s->markWithdrawn();
    EXPECT_FALSE(runTask(queue.request(s)));
    EXPECT_EQ(counter.changes, 0);
}

TEST(ReceiveConsentNotifier, AnsweredSessionsAreNotKeptAlive)
{
    ReceiveConsentNotifier queue;
    auto s = session(QStringLiteral("s1"));
    std::weak_ptr<ReceiveSession> watched = s;
    // Moving the pointer leaves the test with only the weak one. A copy kept here would hold the
    // session alive and expired() could not become true.
    auto answer = queue.request(std::move(s));
    queue.accept(QStringLiteral("s1"));
    EXPECT_TRUE(runTask(std::move(answer)));
    spin(10ms);
    EXPECT_TRUE(watched.expired());
}

TEST(ReceiveConsentNotifier, DisposeAnswersEveryQuestionNoAndEndsTheQueue)
{
    ReceiveConsentNotifier queue(100ms);
    auto a = queue.request(session(QStringLiteral("a")));
    auto b = queue.request(session(QStringLiteral("b")));
    // Attached before dispose(), so the final zero also covers dispose() itself: the questions are
    // answered no without a state change being announced.
    ChangeCounter counter(queue);
    queue.dispose();
    EXPECT_FALSE(runTask(std::move(a)));
    EXPECT_FALSE(runTask(std::move(b)));

    queue.accept(QStringLiteral("a"));
    spin(200ms); // the cancelled timers stay silent
    EXPECT_FALSE(runTask(queue.request(session(QStringLiteral("c")))));
    EXPECT_EQ(counter.changes, 0);
}

TEST(ReceiveConsentNotifier, TheProviderDisposesItsQueueWithTheContainer)
{
    tembrel::ProviderContainer container;
    // Held beyond the container's dispose() so that the queue can still be asked whether it was
    // disposed.
    auto queue = container.notifier(tembrel::receiveConsentProvider);
    auto answer = queue->request(session(QStringLiteral("s1")));
    EXPECT_EQ(container.read(tembrel::receiveConsentProvider).size(), 1);
    runTask(container.dispose());
    EXPECT_TRUE(queue->isDisposed());
    EXPECT_FALSE(runTask(std::move(answer)));
}
