#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QUuid>

using tembrel::test::runTask;

namespace tembrel {
namespace {

// What one operation ended with, as a comparable text: the value read, "absent", "done" or "unavailable".
QCoro::Task<QString> describe(QCoro::Task<std::optional<QString>> read)
{
    try {
        const auto text = co_await std::move(read);
        co_return text ? *text : QStringLiteral("absent");
    } catch (const SecretStoreUnavailable &) {
        co_return QStringLiteral("unavailable");
    }
}

QCoro::Task<QString> describe(QCoro::Task<> change)
{
    try {
        co_await std::move(change);
        co_return QStringLiteral("done");
    } catch (const SecretStoreUnavailable &) {
        co_return QStringLiteral("unavailable");
    }
}

// The round trip every secret store must pass.
void expectRoundTrip(SecretStore &store)
{
    const QString name = QStringLiteral("tembrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString secret = QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIIE…ü\n-----END PRIVATE KEY-----\n");
    EXPECT_EQ(runTask(describe(store.read(name))), QStringLiteral("absent"));
    EXPECT_EQ(runTask(describe(store.write(name, QStringLiteral("first")))), QStringLiteral("done"));
    EXPECT_EQ(runTask(describe(store.write(name, secret))), QStringLiteral("done"));
    EXPECT_EQ(runTask(describe(store.read(name))), secret);
    EXPECT_EQ(runTask(describe(store.remove(name))), QStringLiteral("done"));
    EXPECT_EQ(runTask(describe(store.read(name))), QStringLiteral("absent"));
    EXPECT_EQ(runTask(describe(store.remove(name))), QStringLiteral("done")) << "removing an absent entry";
}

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
    EXPECT_EQ(runTask(describe(store.read(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("unavailable"));
    EXPECT_EQ(runTask(describe(store.write(QStringLiteral("tembrel.transfer.pin"), QStringLiteral("1")))),
              QStringLiteral("unavailable"));
    EXPECT_EQ(runTask(describe(store.remove(QStringLiteral("tembrel.transfer.pin")))), QStringLiteral("unavailable"));
}

} // namespace
} // namespace tembrel
