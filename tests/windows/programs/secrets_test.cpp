// The secret store on Windows, run under Wine: secrets go to the system's credential store and come back as they
// were written.
#include "platform/secrets/keychain_secret_store.h"
#include "tests/support/secret_store_round_trip.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

TEST(WindowsSecrets, RoundTripThroughTheCredentialStore)
{
    KeychainSecretStore store(QStringLiteral("Tembrel test"));
    test::expectRoundTrip(store);
}

// The receive PIN as the settings keep it: digits only, read back by a store made afresh (as after a restart).
TEST(WindowsSecrets, APinWrittenIsTheOneReadByTheNextStore)
{
    const QString name = QStringLiteral("tembrel.test.pin");
    {
        KeychainSecretStore store(QStringLiteral("Tembrel test"));
        EXPECT_EQ(test::runTask(test::describe(store.write(name, QStringLiteral("4321")))), QStringLiteral("done"));
    }
    KeychainSecretStore again(QStringLiteral("Tembrel test"));
    EXPECT_EQ(test::runTask(test::describe(again.read(name))), QStringLiteral("4321"));
    EXPECT_EQ(test::runTask(test::describe(again.remove(name))), QStringLiteral("done"));
}

} // namespace
} // namespace tembrel

// The store's jobs run on Qt's event loop.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
