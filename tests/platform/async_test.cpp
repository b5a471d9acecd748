/*
 * Checks the rules of the asynchronous building blocks: completers, broadcast streams, job queues,
 * sleeps and the guards around code that throws. Most tests start some work, check that nothing
 * has happened within the same call, then let time pass with spin or wait for one task with
 * runTask and look at the outcome. A failure is expected in the task of the caller where there is
 * one, and in the captured standard output where nobody waits for it. The stream tests share a
 * fixture; the others build what they need themselves.
 */
#include "platform/async/background_lane.h"
#include "platform/async/broadcast_stream.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"
#include "platform/async/next_turn.h"
#include "platform/async/serial_chain.h"
#include "platform/async/sleep.h"
#include "platform/errors/state_error.h"
#include "stdout_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/task_failure.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;
using tembrel::test::runTask;
using tembrel::test::spin;

namespace tembrel {
namespace {

// --- Completer ---

TEST(Completer, AwaitersResumeInALaterTurnWithTheFirstOutcome)
{
    Completer<int> completer;
    std::vector<int> seen;
    // The coroutine reaches its captures through the lambda object, so waiter has to outlive the
    // tasks it returns. A QCoro task starts at once, so both calls below are already waiting when
    // the completer completes.
    auto waiter = [&]() -> QCoro::Task<> { seen.push_back(co_await completer.future()); };
    auto first = waiter();
    auto second = waiter();

    EXPECT_TRUE(completer.complete(7));
    // The first outcome wins. Later ones, values and failures alike, are refused with false and
    // leave the 7 in place.
    EXPECT_FALSE(completer.complete(8));
    EXPECT_FALSE(completer.fail(std::runtime_error("late")));
    EXPECT_TRUE(seen.empty()) << "nothing may resume inside complete()";
    spin(10ms);
    EXPECT_EQ(seen, (std::vector<int>{7, 7}));

    // Awaiting after completion gives the value at once.
    EXPECT_EQ(runTask(completer.future()), 7);
}

TEST(Completer, EveryAwaiterGetsTheWholeValue)
{
    // A QString shows what an int cannot: if the value were moved to the first awaiter, the second
    // one and the late one would get an empty text.
    Completer<QString> completer;
    QStringList seen;
    auto waiter = [&]() -> QCoro::Task<> { seen.append(co_await completer.future()); };
    auto first = waiter();
    auto second = waiter();
    completer.complete(QStringLiteral("identity"));
    spin(10ms);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("identity"), QStringLiteral("identity")}));
    EXPECT_EQ(runTask(completer.future()), QStringLiteral("identity"));
}

TEST(Completer, FailureReachesTheAwaiter)
{
    Completer<> completer;
    completer.fail(StateError(QStringLiteral("no peer")));
    auto task = [&]() -> QCoro::Task<QString> {
        try {
            co_await completer.future();
        } catch (const StateError &e) {
            co_return e.text();
        }
        // Reached only when nothing was thrown; the empty text then fails the comparison below.
        co_return QString();
    };
    // text() puts "Bad state: " before the message; message(), used in the next test, gives it
    // bare.
    EXPECT_EQ(runTask(task()), QStringLiteral("Bad state: no peer"));
}

TEST(Completer, DroppedBeforeCompletingFailsItsAwaiters)
{
    auto completer = std::make_unique<Completer<int>>();
    // The future is a parameter and not a capture, because parameters are kept in the coroutine's
    // frame while this temporary lambda is gone after the statement.
    auto task = [](QCoro::Task<int> future) -> QCoro::Task<QString> {
        try {
            co_await std::move(future);
        } catch (const StateError &e) {
            co_return e.message();
        }
        co_return QString();
    }(completer->future());
    // The task has started and waits on the future by now, so the destructor has to wake it with
    // an error or it would wait forever.
    completer.reset();
    EXPECT_EQ(runTask(std::move(task)), QStringLiteral("completer dropped before completing"));
}

// --- BroadcastStream ---

struct StreamFixture : ::testing::Test
{
    // The object that the listeners are bound to; the stream stops calling a listener once its
    // context is destroyed.
    QObject context;
    BroadcastStream<int> stream{QStringLiteral("test")};
    std::vector<int> seen;
    // The listener writes to the fixture's own list, which each test compares as a whole, so order
    // and duplicates count too.
    Subscription listen()
    {
        return stream.subscribe(&context, [this](int v) { seen.push_back(v); });
    }
};

TEST_F(StreamFixture, DeliversOnlyAfterThePublishingCallReturnsAndInOrder)
{
    auto subscription = listen();
    stream.add(1);
    stream.add(2);
    EXPECT_TRUE(seen.empty());
    spin(10ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(StreamFixture, EventAddedWhileABurstIsDeliveredArrivesAfterIt)
{
    // While 1 is being delivered, 2 is already queued. The 3 added by the listener goes behind it
    // and is not delivered from inside the running call.
    auto subscription = stream.subscribe(&context, [this](int v) {
        seen.push_back(v);
        if (v == 1)
            stream.add(3);
    });
    stream.add(1);
    stream.add(2);
    spin(10ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(StreamFixture, NoReplayForLaterSubscribers)
{
    // With this subscriber the 1 has a receiver and is still undelivered when the second one
    // joins. What counts is who was subscribed at the time of add(), not at delivery.
    auto early = stream.subscribe(&context, [](int) {});
    stream.add(1);
    auto subscription = listen();
    stream.add(2);
    spin(10ms);
    EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST_F(StreamFixture, CancelledSubscriberGetsNothingQueuedBeforeItsCancel)
{
    auto subscription = listen();
    stream.add(1);
    // Cancelling also covers the 1 that was added before it and is still queued.
    subscription.cancel();
    stream.add(2);
    spin(10ms);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(subscription.isActive());
}

TEST_F(StreamFixture, NothingIsDeliveredAfterClose)
{
    auto subscription = listen();
    stream.add(1);
    // Closing discards the queued 1 as well, so a publisher that needs its last event delivered
    // must let a turn pass before it closes. A subscription made after the close is inactive from
    // the start.
    stream.close();
    stream.add(2);
    spin(10ms);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(stream.stream().isClosed());
    auto late = listen();
    EXPECT_FALSE(late.isActive());
}

TEST_F(StreamFixture, DestroyedContextReceivesNothing)
{
    auto other = std::make_unique<QObject>();
    auto subscription = stream.subscribe(other.get(), [this](int v) { seen.push_back(v); });
    stream.add(1);
    // The subscription object is still held here; the end of the context alone stops the delivery,
    // including that of the queued 1.
    other.reset();
    stream.add(2);
    spin(10ms);
    EXPECT_TRUE(seen.empty());
}

TEST_F(StreamFixture, AThrowingListenerIsLoggedAndOthersStillReceive)
{
    // Subscribed before the recording listener, to show that the exception does not end the
    // delivery of the same event to the others. The tag in the log line is the name given to the
    // stream.
    auto thrower = stream.subscribe(&context, [](int) { throw std::runtime_error("listener broke"); });
    auto subscription = listen();
    const std::string out = test::captureStdout([&] {
        stream.add(5);
        spin(10ms);
    });
    EXPECT_EQ(out, "[Tembrel/test] uncaught error: listener broke\n");
    EXPECT_EQ(seen, (std::vector<int>{5}));
}

TEST_F(StreamFixture, NextGivesTheNextEventThenNoneAfterClose)
{
    // Published from a timer, because next() must already be waiting: an event added before it
    // would not be replayed. The 4 added in the same turn is not kept for the following next(),
    // which gives no value once the stream closes.
    QTimer::singleShot(0, &context, [this] {
        stream.add(3);
        stream.add(4);
    });
    EXPECT_EQ(runTask(stream.stream().next()), std::optional<int>(3));
    QTimer::singleShot(0, &context, [this] { stream.close(); });
    EXPECT_EQ(runTask(stream.stream().next()), std::nullopt);
    EXPECT_EQ(runTask(stream.stream().next()), std::nullopt);
}

// --- SerialChain ---

TEST(SerialChain, JobsRunOneAfterAnotherAndFailuresStayWithTheirCaller)
{
    SerialChain chain;
    std::vector<QString> log;
    int running = 0;
    auto job = [&](QString name, bool fails) {
        return [&, name, fails]() -> QCoro::Task<int> {
            // A job holds the counter at 1 across its sleep, so one that started meanwhile would
            // find 1 here instead of 0.
            EXPECT_EQ(running, 0) << "jobs overlapped";
            ++running;
            log.push_back(name + QStringLiteral(" start"));
            co_await sleepFor(5ms);
            log.push_back(name + QStringLiteral(" end"));
            // Lowered before the throw, so that the failing job does not make the next one look
            // like an overlap.
            --running;
            if (fails)
                throw std::runtime_error("job failed");
            co_return static_cast<int>(name.size());
        };
    };
    // All three are queued before any is awaited. The second one fails, yet the third still runs,
    // and the error reaches only the task of the second.
    auto a = chain.run(job(QStringLiteral("a"), false));
    auto b = chain.run(job(QStringLiteral("bb"), true));
    auto c = chain.run(job(QStringLiteral("ccc"), false));
    EXPECT_EQ(runTask(std::move(a)), 1);
    auto failure = [](QCoro::Task<int> task) -> QCoro::Task<QString> {
        try {
            co_await std::move(task);
        } catch (const std::runtime_error &e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    };
    EXPECT_EQ(runTask(failure(std::move(b))), QStringLiteral("job failed"));
    EXPECT_EQ(runTask(std::move(c)), 3);
    EXPECT_EQ(log,
              (std::vector<QString>{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("bb start"),
                                    QStringLiteral("bb end"), QStringLiteral("ccc start"), QStringLiteral("ccc end")}));
}

TEST(SerialChain, QueuedJobsRunAfterTheChainIsGone)
{
    bool ran = false;
    QCoro::Task<> pending;
    {
        SerialChain chain;
        // This job still sleeps when the block ends, so the chain is destroyed with the second job
        // waiting in the queue. That job must not depend on the chain object; ran and pending are
        // declared outside because they are used after it.
        auto first = chain.run([]() -> QCoro::Task<> { co_await sleepFor(5ms); });
        pending = chain.run([&]() -> QCoro::Task<> {
            ran = true;
            co_return;
        });
    }
    runTask(std::move(pending));
    EXPECT_TRUE(ran);
}

// --- BackgroundLane ---

TEST(BackgroundLane, JobsRunInOrderOffTheLoopAndTheirOutcomesComeBackToTheirCallers)
{
    BackgroundLane lane;
    QThread *const loop = QThread::currentThread();
    std::vector<int> order; // written on the lane only, read once every job has ended
    // A plain bool like the list above, which is enough because it is read only after all four
    // tasks have been waited for.
    bool offTheLoop = true;
    auto job = [&](int n) {
        // n is copied, since the parameter is gone when the job runs; the list and the flag are
        // shared by reference.
        return [&, n] {
            offTheLoop = offTheLoop && QThread::currentThread() != loop;
            order.push_back(n);
            if (n == 2)
                throw std::runtime_error("job 2 failed");
            return n * 10;
        };
    };
    auto first = lane.run(job(1));
    auto second = lane.run(job(2));
    auto third = lane.run(job(3));
    bool voidRan = false;
    auto fourth = lane.run([&] { voidRan = true; });
    // The last numbered job is awaited first. Jobs 1 and 2 have ended by then, and their outcomes,
    // a value and an error, are kept until their own tasks are awaited.
    EXPECT_EQ(runTask(std::move(third)), 30);
    const std::optional<std::runtime_error> failure =
        tembrel::test::runTaskExpecting<std::runtime_error>(std::move(second));
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "job 2 failed");
    EXPECT_EQ(runTask(std::move(first)), 10);
    runTask(std::move(fourth));
    EXPECT_TRUE(voidRan);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(offTheLoop);
}

// --- sleepFor ---

TEST(SleepFor, ElapsesOrStopsEarly)
{
    QElapsedTimer clock;
    clock.start();
    // True means that the whole time passed, false that a stop request ended the sleep.
    EXPECT_TRUE(runTask(sleepFor(20ms)));
    EXPECT_GE(clock.elapsed(), 15) << "coarse timers may fire slightly early, never much";

    std::stop_source stop;
    QTimer::singleShot(10ms, [&] { stop.request_stop(); });
    clock.restart();
    EXPECT_FALSE(runTask(sleepFor(10s, stop.get_token())));
    // The stop comes after about 10 ms and the full sleep takes 10 s, so the limit of 5 s tells
    // them apart even on a slow machine.
    EXPECT_LT(clock.elapsed(), 5000);

    EXPECT_FALSE(runTask(sleepFor(10s, stop.get_token()))) << "an already requested stop ends the sleep at once";
}

// --- guard and spawn ---

TEST(Guard, CatchesAndLogsWhatACallbackThrows)
{
    bool after = false;
    const std::string out = test::captureStdout([&] {
        // guarded() wraps a callback for later calls and passes the argument on, while guard()
        // runs its function at once. The 42 in the log shows that the argument arrived.
        auto callback = guarded(QStringLiteral("net"), [](int code) { throw StateError(QString::number(code)); });
        callback(42);
        // An int is not a std::exception and has no what(), so the log line carries a fixed text.
        guard(QStringLiteral("net"), [] { throw 3; });
        after = true;
    });
    EXPECT_TRUE(after);
    EXPECT_EQ(out, "[Tembrel/net] uncaught error: Bad state: 42\n"
                   "[Tembrel/net] uncaught error: unknown error (not a std::exception)\n");
}

TEST(Spawn, AFailingFireAndForgetCoroutineIsLogged)
{
    const std::string out = test::captureStdout([] {
        spawn(QStringLiteral("job"), []() -> QCoro::Task<int> {
            // Suspends first, so that the error is thrown after spawn() has returned, when no
            // caller is left to catch it.
            co_await nextTurn();
            throw std::runtime_error("gave up");
        }());
        // Has to be inside the capture, because the coroutine fails, and is logged, only in a
        // later turn.
        spin(20ms);
    });
    EXPECT_EQ(out, "[Tembrel/job] uncaught error: gave up\n");
}

} // namespace
} // namespace tembrel
