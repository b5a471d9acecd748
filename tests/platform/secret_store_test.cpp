/*
 * Checks the in-memory and the keychain secret store against the same expectations. Operations
 * return tasks, and describe turns a task's outcome into text, so a stored value, "absent" and
 * "unavailable" can be compared as plain strings once runTask has waited for them. The two
 * keychain tests need opposite surroundings, one with a Secret Service and one without.
 */
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_store_round_trip.h"

#include <gtest/gtest.h>

using tembrel::test::describe;
using tembrel::test::expectRoundTrip;
using tembrel::test::runTask;

namespace tembrel {
namespace {

TEST(MemorySecretStore, RoundTrip)
{
    MemorySecretStore store;
    expectRoundTrip(store);
}

TEST(MemorySecretStore, UnavailableIsNotAbsentAndChangesNothing)
{
    MemorySecretStore store;
    runTask(store.write(QStringLiteral("tembrel.transfer.pin"), QStringLiteral("4711")));
    store.setAvailable(false);
    EXPECT_EQ(runTask(describe(store.read(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("unavailable"));
    // Tries to replace the value and then to delete it while the store is unavailable. The final
    // read must still give 4711, which shows that neither refused operation was applied or saved
    // up for later.
    EXPECT_EQ(runTask(describe(store.write(QStringLiteral("tembrel.transfer.pin"), QStringLiteral("0000")))),
              QStringLiteral("unavailable"));
    EXPECT_EQ(runTask(describe(store.remove(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("unavailable"));
    store.setAvailable(true);
    EXPECT_EQ(runTask(describe(store.read(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("4711"));
}

TEST(MemorySecretStore, ResultsArriveInALaterTurn)
{
    MemorySecretStore store;
    auto read = store.read(QStringLiteral("x"));
    // Even a store that needs no outside service does not answer within the call, so callers meet
    // the same ordering as with a slow one.
    EXPECT_FALSE(read.isReady());
    EXPECT_EQ(runTask(describe(std::move(read))), QStringLiteral("absent"));
}

// Runs under a private Secret Service (see with_secret_service.sh).
TEST(KeychainSecretStore, RoundTripAgainstTheSecretService)
{
    KeychainSecretStore store(QStringLiteral("Tembrel test"));
    expectRoundTrip(store);
}

// Runs with no session bus at all.
TEST(KeychainSecretStore, WithoutASecretServiceEveryOperationIsUnavailable)
{
    KeychainSecretStore store(QStringLiteral("Tembrel test"));
    // Reading reports "unavailable" rather than "absent", so a caller does not take an unreachable
    // service for a secret that was never stored.
    EXPECT_EQ(runTask(describe(store.read(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("unavailable"));
    EXPECT_EQ(runTask(describe(store.write(QStringLiteral("tembrel.transfer.pin"), QStringLiteral("1")))),
              QStringLiteral("unavailable"));
    EXPECT_EQ(runTask(describe(store.remove(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("unavailable"));
}

} // namespace
} // namespace tembrel
