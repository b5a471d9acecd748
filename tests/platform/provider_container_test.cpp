/*
 * Exercises the provider container through small providers whose builds leave traces in journals,
 * counters and lists captured by reference. A build receives a Ref, through which it reads or
 * watches other providers and registers what must end with it; the container keeps the result
 * until something watched changes, it is invalidated or the container is disposed. Changes reach a
 * notifier's listeners at once, but dependent providers rebuild in a later turn or when read, so
 * the tests call spin to let that turn happen and read to force it. Captured state is declared
 * before the container, because disposal actions may still write to it when the container is
 * destroyed.
 */
#include "platform/async/broadcast_stream.h"
#include "platform/async/completer.h"
#include "platform/async/sleep.h"
#include "platform/providers/provider_container.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace std::chrono_literals;
using tembrel::test::runTask;
using tembrel::test::spin;

namespace tembrel {
namespace {

// A notifier as the services use them: a list that changes through its own operations.
class NamesNotifier : public StateNotifier<QStringList>
{
public:
    NamesNotifier() : StateNotifier({}) {}
    // Puts a new list together from the current one and hands it to setState, which is what makes
    // the change known to listeners and watchers.
    void add(const QString &name) { setState(state() + QStringList{name}); }
};

// What happened, in order, across providers.
struct Journal
{
    QStringList lines;
    void operator()(const QString &line) { lines.append(line); }
};

// --- creation, disposal ---

TEST(ProviderContainer, CreatesLazilyOnceAndDisposesInReverseOrderOfCreation)
{
    Journal journal;
    // Makes a build function for a service called name. The name is captured by value because the
    // argument is gone by the time the build runs. It registers "stop" before "close", so the
    // expected journal shows that one build's actions run last registered first.
    auto service = [&journal](QString name) {
        return [&journal, name](const Ref &ref) {
            journal(QStringLiteral("make ") + name);
            ref.onDispose([&journal, name] { journal(QStringLiteral("stop ") + name); });
            ref.onDispose([&journal, name] { journal(QStringLiteral("close ") + name); });
            return std::make_shared<QString>(name);
        };
    };
    const Provider<std::shared_ptr<QString>> a(service(QStringLiteral("a")));
    const Provider<std::shared_ptr<QString>> b(service(QStringLiteral("b")));
    const Provider<std::shared_ptr<QString>> inner(service(QStringLiteral("inner")));
    const Provider<std::shared_ptr<QString>> outer([&](const Ref &ref) {
        journal(QStringLiteral("make outer"));
        // This read nests one build in the other: "make inner" is journalled after "make outer",
        // yet inner is complete before outer is.
        auto dependency = ref.read(inner);
        ref.onDisposeAsync([&journal]() -> QCoro::Task<> {
            journal(QStringLiteral("outer stopping"));
            // The pause gives "close inner" a chance to slip in between the two outer lines if
            // disposal did not wait for this task.
            co_await sleepFor(10ms);
            journal(QStringLiteral("outer stopped"));
        });
        return std::make_shared<QString>(QStringLiteral("outer over ") + *dependency);
    });

    ProviderContainer container;
    EXPECT_FALSE(container.exists(a));
    EXPECT_TRUE(journal.lines.isEmpty()) << "nothing is made before it is read";
    const auto first = container.read(a);
    // Compares shared pointers, so it proves that the same object came back and not merely an
    // equal string.
    EXPECT_EQ(container.read(a), first) << "made once, then kept";
    container.read(b);
    EXPECT_EQ(*container.read(outer), QStringLiteral("outer over inner"));

    runTask(container.dispose());
    EXPECT_EQ(journal.lines, (QStringList{
                                 QStringLiteral("make a"),
                                 QStringLiteral("make b"),
                                 QStringLiteral("make outer"),
                                 QStringLiteral("make inner"),
                                 // outer finished being made after inner, so it ends first; its asynchronous
                                 // action is awaited before inner's run.
                                 QStringLiteral("outer stopping"),
                                 QStringLiteral("outer stopped"),
                                 QStringLiteral("close inner"),
                                 QStringLiteral("stop inner"),
                                 QStringLiteral("close b"),
                                 QStringLiteral("stop b"),
                                 QStringLiteral("close a"),
                                 QStringLiteral("stop a"),
                             }));
    EXPECT_THROW(container.read(a), StateError);
}

TEST(ProviderContainer, AFailedBuildIsNotKeptAndACycleIsAnError)
{
    int attempts = 0;
    bool cleanedUp = false;
    const Provider<int> flaky([&](const Ref &ref) {
        // Registered before the throw, so the first attempt leaves something to clean up although
        // it never yields a value.
        ref.onDispose([&] { cleanedUp = true; });
        if (++attempts == 1)
            throw std::runtime_error("port taken");
        return attempts;
    });
    ProviderContainer container;
    EXPECT_THROW(container.read(flaky), std::runtime_error);
    EXPECT_TRUE(cleanedUp) << "what the failed build registered is disposed";
    // The failure was not cached: the second read runs the build again, and attempts is now 2.
    EXPECT_EQ(container.read(flaky), 2);

    struct Cycle
    {
        // The build reaches its own provider through this, so the struct must stay where it was
        // constructed. The second argument is the name that the error message quotes.
        Provider<int> self{[this](const Ref &ref) { return ref.read(self) + 1; }, QStringLiteral("self")};
    } cycle;
    try {
        container.read(cycle.self);
        ADD_FAILURE() << "a provider read itself";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("provider \"self\" depends on itself"));
    }
}

// --- listen and watch ---

TEST(ProviderContainer, ListenersGetChangesAndOptionallyTheCurrentValue)
{
    const StateNotifierProvider<NamesNotifier> names([](const Ref &) { return std::make_shared<NamesNotifier>(); });
    ProviderContainer container;
    QStringList changes;
    QStringList immediate;
    // This listener takes only the new value; the next one takes the previous value too, which is
    // empty when there is none.
    auto onChange = container.listen(names, [&](const QStringList &next) { changes.append(next.join(u',')); });
    auto atOnce = container.listen(
        names,
        [&](const std::optional<QStringList> &previous, const QStringList &next) {
            immediate.append((previous ? previous->join(u',') : QStringLiteral("none")) + QStringLiteral(" -> ") +
                             next.join(u','));
        },
        Fire::Immediately);
    EXPECT_TRUE(changes.isEmpty());
    // The notifier starts with an empty list, which joins to an empty text, so nothing follows the
    // arrow. Without Fire::Immediately the first listener has heard nothing yet.
    EXPECT_EQ(immediate, QStringList{QStringLiteral("none -> ")});

    container.notifier(names)->add(QStringLiteral("ana"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("ana")}) << "listeners are told synchronously";
    onChange.cancel();
    container.notifier(names)->add(QStringLiteral("bo"));
    // Cancelling ends this one listener only; the other still hears of "bo", with "ana" as the
    // previous value.
    EXPECT_EQ(changes, QStringList{QStringLiteral("ana")});
    EXPECT_EQ(immediate.last(), QStringLiteral("ana -> ana,bo"));
    EXPECT_EQ(container.read(names), (QStringList{QStringLiteral("ana"), QStringLiteral("bo")}));
}

TEST(ProviderContainer, AWatcherRebuildsInALaterTurnOrWhenReadAndEndsItsOldBuild)
{
    const StateNotifierProvider<NamesNotifier> names([](const Ref &) { return std::make_shared<NamesNotifier>(); });
    int builds = 0;
    int disposed = 0;
    // Counts its builds and their endings separately, so the test can tell that a rebuild also
    // disposes the build it replaces.
    const Provider<qsizetype> count([&](const Ref &ref) {
        ++builds;
        ref.onDispose([&] { ++disposed; });
        return ref.watch(names).size();
    });
    const Provider<QString> label(
        [&](const Ref &ref) { return QString::number(ref.watch(count)) + QStringLiteral(" names"); });

    ProviderContainer container;
    std::vector<qsizetype> seen;
    // Listening makes the first build, whose value 0 is not reported; seen therefore starts with
    // 1.
    auto subscription = container.listen(count, [&](qsizetype next) { seen.push_back(next); });
    // Sets up a chain of label watching count watching names, with both derived values built once.
    EXPECT_EQ(container.read(label), QStringLiteral("0 names"));

    container.notifier(names)->add(QStringLiteral("ana"));
    EXPECT_EQ(builds, 1) << "no rebuild inside the change";
    // Lets the event loop run, and with it the rebuild that the change put off.
    spin(10ms);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(seen, std::vector<qsizetype>{1});

    container.notifier(names)->add(QStringLiteral("bo"));
    // No spin comes before this read, so it has to rebuild count before label. The listener on
    // count hears the 2 during the read, as the next line shows.
    EXPECT_EQ(container.read(label), QStringLiteral("2 names")) << "a read brings the chain up to date at once";
    EXPECT_EQ(seen, (std::vector<qsizetype>{1, 2}));
}

// --- families ---

TEST(ProviderContainer, FamilyMembersAreOnePerArgumentAndFollowWhatTheyWatch)
{
    const StateNotifierProvider<NamesNotifier> trusted([](const Ref &) { return std::make_shared<NamesNotifier>(); });
    int builds = 0;
    // Each argument has a provider of its own with its own kept value and its own watch on the
    // trusted list.
    const ProviderFamily<Provider<bool>, QString> isTrusted([&](const Ref &ref, const QString &fingerprint) {
        ++builds;
        return ref.watch(trusted).contains(fingerprint);
    });
    ProviderContainer container;
    EXPECT_FALSE(container.read(isTrusted(QStringLiteral("ab12"))));
    EXPECT_FALSE(container.read(isTrusted(QStringLiteral("ab12"))));
    EXPECT_FALSE(container.read(isTrusted(QStringLiteral("cd34"))));
    // Three reads but two builds: the repeated "ab12" finds the value that its first read made.
    EXPECT_EQ(builds, 2);

    container.notifier(trusted)->add(QStringLiteral("ab12"));
    // Both members watched the list, so both are out of date after the change, but only the answer
    // for "ab12" differs.
    EXPECT_TRUE(container.read(isTrusted(QStringLiteral("ab12"))));
    EXPECT_FALSE(container.read(isTrusted(QStringLiteral("cd34"))));
}

// --- future providers ---

TEST(ProviderContainer, AFutureProviderLoadsAndKeepsItsValueWhileReloading)
{
    // Each build adds one completer, so the index is the number of the load and the test decides
    // when each one ends. Holding them by pointer keeps their addresses stable while the vector
    // grows.
    std::vector<std::unique_ptr<Completer<bool>>> loads;
    const FutureProvider<bool> onboarding([&](const Ref &) {
        loads.push_back(std::make_unique<Completer<bool>>());
        return loads.back()->future();
    });
    ProviderContainer container;
    std::vector<QString> states;
    // Puts a state into words: an optional "loading ", then the value or "-" for none, then an
    // optional error. A reload after a failure thus reads "loading false error: settings
    // unreadable".
    auto describe = [](const AsyncValue<bool> &v) {
        return QStringLiteral("%1%2%3").arg(
            v.isLoading() ? QStringLiteral("loading ") : QString(),
            v.hasValue() ? (v.value() ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-"),
            v.hasError() ? QStringLiteral(" error: ") + v.errorText() : QString());
    };
    auto subscription = container.listen(onboarding, [&](const AsyncValue<bool> &v) { states.push_back(describe(v)); });
    // The listener is not told of this starting state, which is why the expected list at the end
    // begins with "false".
    EXPECT_EQ(describe(container.read(onboarding)), QStringLiteral("loading -"));

    loads[0]->complete(false);
    EXPECT_FALSE(runTask(container.whenReady(onboarding)));

    container.invalidate(onboarding);
    // This read starts the second load at once, so loads[1] exists by the time it is failed below.
    EXPECT_EQ(describe(container.read(onboarding)), QStringLiteral("loading false")) << "previous value kept";
    loads[0]->complete(true); // the first load's late answers change nothing
    loads[1]->fail(std::runtime_error("settings unreadable"));
    spin(10ms);
    // A failed reload adds its error to the state but does not take away the last good value.
    EXPECT_EQ(describe(container.read(onboarding)), QStringLiteral("false error: settings unreadable"));

    container.invalidate(onboarding);
    spin(10ms); // an invalidated provider rebuilds in a later turn even when nobody reads it
    // Stops the test if the third load was not started, since loads[2] would otherwise be out of
    // range.
    ASSERT_EQ(loads.size(), 3u);
    loads[2]->complete(true);
    EXPECT_TRUE(runTask(container.whenReady(onboarding)));
    EXPECT_EQ(states, (std::vector<QString>{QStringLiteral("false"), QStringLiteral("loading false"),
                                            QStringLiteral("false error: settings unreadable"),
                                            QStringLiteral("loading false error: settings unreadable"),
                                            QStringLiteral("true")}));
}

TEST(ProviderContainer, WhenReadyFailsWhenTheContainerIsDisposedFirst)
{
    Completer<int> never;
    const FutureProvider<int> slow([&](const Ref &) { return never.future(); });
    auto container = std::make_unique<ProviderContainer>();
    // Turns the outcome into text: the message of a StateError, or an empty string if the task
    // completes. The task is passed as a parameter so that it lives in the coroutine's own frame;
    // the lambda object is a temporary and captures nothing.
    auto waiting = [](QCoro::Task<int> task) -> QCoro::Task<QString> {
        try {
            co_await std::move(task);
        } catch (const StateError &e) {
            co_return e.message();
        }
        co_return QString();
    }(container->whenReady(slow));
    // A QCoro task starts running when called, so the wait is already suspended on the load when
    // the container goes away.
    container.reset();
    EXPECT_EQ(runTask(std::move(waiting)), QStringLiteral("the provider container was disposed"));
}

// --- stream providers ---

TEST(ProviderContainer, AStreamProviderHoldsTheLatestEventAndResubscribesWhenRebuilt)
{
    BroadcastStream<int> first;
    BroadcastStream<int> second;
    const StateNotifierProvider<StateHolder<int>> source(
        [](const Ref &) { return std::make_shared<StateHolder<int>>(1); });
    // Watching source picks the stream: 1 gives first, and other values give second. Changing
    // source therefore causes a rebuild with a new subscription.
    const StreamProvider<int> events(
        [&](const Ref &ref) { return ref.watch(source) == 1 ? first.stream() : second.stream(); });
    ProviderContainer container;
    EXPECT_TRUE(container.read(events).isLoading());
    first.add(10);
    first.add(11);
    // Both events were added before anyone waited. The wait ends with the first, 10, and the spin
    // lets 11 replace it.
    EXPECT_EQ(runTask(container.whenReady(events)), 10);
    spin(10ms);
    EXPECT_EQ(container.read(events).value(), 11);

    container.notifier(source)->set(2);
    // The read makes the rebuild happen now, so the provider has moved to the second stream before
    // the next events are added.
    EXPECT_EQ(container.read(events).valueOr(0), 11) << "the last event stays while the new stream is silent";
    // Sent to the stream that was left behind, so it must not show up; the value goes from 11 to
    // 20.
    first.add(12);
    second.add(20);
    spin(10ms);
    EXPECT_EQ(container.read(events).value(), 20);
}

TEST(ProviderContainer, ASubscriptionMadeThroughARefEndsWithItsBuild)
{
    BroadcastStream<QString> peers;
    const StateNotifierProvider<StateHolder<int>> identity(
        [](const Ref &) { return std::make_shared<StateHolder<int>>(1); });
    QStringList seen;
    const Provider<int> registrar([&](const Ref &ref) {
        const int generation = ref.watch(identity);
        // The generation is captured by value, so each line in seen tells which build's
        // subscription received the peer.
        ref.subscribe(peers.stream(), [&seen, generation](const QString &peer) {
            seen.append(QStringLiteral("%1:%2").arg(generation).arg(peer));
        });
        return generation;
    });
    ProviderContainer container;
    container.read(registrar);
    peers.add(QStringLiteral("a"));
    spin(10ms);
    container.notifier(identity)->set(2);
    // Forces the rebuild before "b" is sent. Left to a later turn, the first build's subscription
    // would still be in place when the event is added.
    container.read(registrar);
    peers.add(QStringLiteral("b"));
    spin(10ms);
    runTask(container.dispose());
    // Disposing the container ended the second subscription as well, so "c" leaves no line.
    peers.add(QStringLiteral("c"));
    spin(10ms);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1:a"), QStringLiteral("2:b")}));
}

// --- stale references ---

TEST(ProviderContainer, ARefFromAnEndedBuildIsStale)
{
    std::optional<Ref> kept;
    const Provider<int> p([&](const Ref &ref) {
        // Each build replaces the kept Ref with its own, so the test must copy the first one
        // before it causes a rebuild.
        kept.emplace(ref);
        return 1;
    });
    ProviderContainer container;
    container.read(p);
    const Ref first = *kept;
    EXPECT_TRUE(first.isCurrent());
    container.invalidate(p);
    container.read(p);
    EXPECT_FALSE(first.isCurrent());
    // A stale Ref refuses to read even though the container is alive and the provider has a
    // current value.
    EXPECT_THROW(first.read(p), StateError);
    EXPECT_TRUE(kept->isCurrent());
}

// --- overrides ---

class FakeNames : public NamesNotifier
{
public:
    // Adds the name during construction, so the very first state that can be read already holds
    // "fake".
    FakeNames() { add(QStringLiteral("fake")); }
};

TEST(ProviderContainer, OverridesReplaceProvidersFamiliesAndMembers)
{
    const Provider<QString> alias([](const Ref &) { return QStringLiteral("real"); });
    const StateNotifierProvider<NamesNotifier> names([](const Ref &) { return std::make_shared<NamesNotifier>(); });
    const ProviderFamily<Provider<int>, int> doubled([](const Ref &, const int &n) { return 2 * n; });
    const ProviderFamily<Provider<int>, int> tripled([](const Ref &, const int &n) { return 3 * n; });

    // Covers the kinds of override together: a fixed value, another build function for a notifier,
    // another for a whole family, and one for a single family member.
    ProviderContainer container({
        alias.overrideWithValue(QStringLiteral("test")),
        names.overrideWith([](const Ref &) { return std::make_shared<FakeNames>(); }),
        doubled.overrideWith([](const Ref &, const int &n) { return -n; }),
        tripled(2).overrideWith([](const Ref &) { return 0; }),
    });
    EXPECT_EQ(container.read(alias), QStringLiteral("test"));
    EXPECT_EQ(container.read(names), QStringList{QStringLiteral("fake")});
    EXPECT_EQ(container.read(doubled(5)), -5);
    EXPECT_EQ(container.read(tripled(2)), 0);
    // Only the member for 2 was replaced, giving 0 instead of 6; the member for 3 still uses the
    // family's own build.
    EXPECT_EQ(container.read(tripled(3)), 9);

    // Overrides belong to the container they were given to, so the same provider object gives its
    // real value in another one.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(alias), QStringLiteral("real"));
}

} // namespace
} // namespace tembrel
