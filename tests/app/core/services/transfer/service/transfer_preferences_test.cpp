/*
 * Checks how transfer preferences are loaded, changed and stored when the plain values live in a
 * settings store and the PIN in a separate secret store. The tests put values in the two stores,
 * build a notifier over them, let its load finish and compare its state with what the stores then
 * hold. State changes at once while writes end later, so a setter's task has to be run before the
 * stores are looked at. Dropping the notifier and reopening the settings shows what outlives a
 * restart. Switching the secret store off or silent shows that the other values are still stored.
 */
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "tests/support/holder_fixture.h"
#include "tests/support/wait_until.h"

#include <QStringList>

namespace tembrel {
namespace {

using test::runTask;

// One key names the PIN in both stores, so a test can plant it among the plain settings and then
// look for it among the secrets. After a move it may be found only in the latter.
const QString pinKey = QStringLiteral("tembrel.transfer.pin");

// Both helpers take the fixture's stores as they are at the call. A notifier made before
// reopenSettings() is therefore dropped and a new one made after it.
struct TransferPreferencesTest : test::HolderFixture
{
    std::shared_ptr<TransferPreferencesNotifier> make()
    {
        return std::make_shared<TransferPreferencesNotifier>(settings, secrets);
    }
    // The load also ends when the secret store is unavailable, so the failure tests can use this
    // too. It does not end while the store stays silent; such a test builds its notifier itself.
    std::shared_ptr<TransferPreferencesNotifier> loaded()
    {
        auto notifier = make();
        runTask(notifier->whenLoaded());
        return notifier;
    }
};

TEST_F(TransferPreferencesTest, FreshStoreMigratesOnceClampsAndKeepsThePinOnlyInTheSecretStore)
{
    // Looked at before the load has run: the limit already has its default of 4, but the PIN
    // counts as unknown and not as absent.
    auto notifier = make();
    EXPECT_EQ(notifier->state().concurrentLimit, 4);
    EXPECT_TRUE(notifier->state().pinUnknown) << "nothing has been read from the secret store yet";
    runTask(notifier->whenLoaded());

    TransferPreferences defaults;
    EXPECT_EQ(notifier->state(), defaults);
    // The marker is written even though there was no HTTPS value to switch off, and the migration
    // does not create that value either.
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.httpsDefaultOffMigrated")), true);
    EXPECT_FALSE(settings->contains(QStringLiteral("tembrel.transfer.useHttps")));

    QList<TransferPreferences> told;
    auto listening = notifier->addListener([&](const TransferPreferences &p) { told.append(p); });
    // The task is held and not yet run to its end: the clamp from 40 to 16 and the call to the
    // listener are done by the time the setter returns.
    auto clamping = notifier->setConcurrentLimit(40);
    ASSERT_EQ(told.size(), 1) << "listeners are told before anything is written";
    EXPECT_EQ(told.last().concurrentLimit, 16);
    runTask(std::move(clamping));
    // The blanks around the digits are trimmed before the PIN reaches the state or the secret
    // store.
    runTask(notifier->setPin(QStringLiteral("  4321 ")));
    runTask(notifier->setRequirePin(true));

    EXPECT_EQ(settings->getInt(QStringLiteral("tembrel.transfer.concurrent")), 16);
    EXPECT_EQ(secrets->entries().value(pinKey), QStringLiteral("4321"));
    EXPECT_EQ(notifier->state().activePin(), QStringLiteral("4321"));
    const QByteArray file = settingsFile();
    EXPECT_TRUE(file.contains("tembrel.transfer.concurrent")) << file.constData();
    // Both the digits and the quoted key are searched for, so not even an empty entry under the
    // PIN's key may be left in the file.
    EXPECT_FALSE(file.contains("4321")) << file.constData();
    EXPECT_FALSE(file.contains("\"tembrel.transfer.pin\"")) << file.constData();

    // Every setter writes every key, clamped at both ends.
    runTask(notifier->setConcurrentLimit(0));
    runTask(notifier->setMaxTrustedDevices(99));
    EXPECT_EQ(settings->getInt(QStringLiteral("tembrel.transfer.concurrent")), 1);
    EXPECT_EQ(settings->getInt(QStringLiteral("tembrel.transfer.maxTrusted")), 50);
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.requireConsent")), true);
    EXPECT_EQ(settings->getString(QStringLiteral("tembrel.transfer.receiveFolderName")), QString());

    // The old notifier goes first, so what is seen after the reopening comes from the stores and
    // not from its memory.
    notifier.reset();
    reopenSettings();
    auto again = loaded();
    EXPECT_EQ(again->state().pin, QStringLiteral("4321"));
    EXPECT_TRUE(again->state().requirePin);
    EXPECT_EQ(again->state().concurrentLimit, 1);
    EXPECT_EQ(again->state().maxTrustedDevices, 50);
}

TEST_F(TransferPreferencesTest, HttpsIsSwitchedOffOnceAndALaterChoiceStays)
{
    // A stored true without the marker is the case the migration acts on. It has to write the
    // false back, not only show it in the state.
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.useHttps"), true));
    auto notifier = loaded();
    EXPECT_FALSE(notifier->state().useHttps);
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.useHttps")), false);
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.httpsDefaultOffMigrated")), true);

    // The marker is set by now, so the next load must leave this true alone. A migration that
    // looked only at the value would undo the choice at every start.
    runTask(notifier->setUseHttps(true));
    notifier.reset();
    reopenSettings();
    EXPECT_TRUE(loaded()->state().useHttps);
}

TEST_F(TransferPreferencesTest, EachStoredValueLoadsOnItsOwn)
{
    // Some entries have the wrong type and some are sound; a bad one must not keep the others from
    // loading. The number 1 under a switch is not taken as true.
    runTask(settings->setString(QStringLiteral("tembrel.transfer.concurrent"), QStringLiteral("eight")));
    runTask(settings->setInt(QStringLiteral("tembrel.transfer.maxTrusted"), 0));
    runTask(settings->setInt(QStringLiteral("tembrel.transfer.webReceiver"), 1));
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.requireConsent"), false));
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.compressOnSend"), true));
    runTask(settings->setString(QStringLiteral("tembrel.transfer.receiveFolderUri"), QStringLiteral("content://x")));
    // A number is not the marker's true, so the migration counts as still to be done and the load
    // writes a proper true over the 7.
    runTask(settings->setInt(QStringLiteral("tembrel.transfer.httpsDefaultOffMigrated"), 7));

    const TransferPreferences p = loaded()->state();
    EXPECT_EQ(p.concurrentLimit, 4) << "a text where a number belongs falls back to the default";
    EXPECT_EQ(p.maxTrustedDevices, 0) << "stored values are not clamped on load";
    EXPECT_FALSE(p.webReceiverEnabled);
    EXPECT_FALSE(p.requireConsent);
    EXPECT_TRUE(p.compressOnSend);
    EXPECT_EQ(p.receiveFolderUri, QStringLiteral("content://x"));
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.httpsDefaultOffMigrated")), true);
}

TEST_F(TransferPreferencesTest, APlainPinMovesToTheSecretStore)
{
    runTask(settings->setString(pinKey, QStringLiteral("2468")));
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.requirePin"), true));
    auto notifier = loaded();
    EXPECT_EQ(notifier->state().activePin(), QStringLiteral("2468"));
    EXPECT_EQ(secrets->entries().value(pinKey), QStringLiteral("2468"));
    // The plain copy has to leave both the store and the bytes of the file, or the PIN would still
    // be readable there.
    EXPECT_FALSE(settings->contains(pinKey));
    EXPECT_FALSE(settingsFile().contains("2468"));
}

TEST_F(TransferPreferencesTest, APlainPinStaysWhereItIsWhileTheSecretStoreCannotTakeIt)
{
    runTask(settings->setString(pinKey, QStringLiteral("2468")));
    // Switched off before the load, so the move cannot be completed. Removing the plain entry all
    // the same would lose the PIN from both places.
    secrets->setAvailable(false);
    auto notifier = loaded();
    EXPECT_TRUE(settings->contains(pinKey)) << "removed only once the secret store holds it";

    secrets->setAvailable(true);
    notifier.reset();
    // A new load finds the plain entry again and finishes the move.
    loaded();
    EXPECT_EQ(secrets->entries().value(pinKey), QStringLiteral("2468"));
    EXPECT_FALSE(settings->contains(pinKey));
}

TEST_F(TransferPreferencesTest, AnUnreadablePinIsUnknownAndNeverOverwritten)
{
    runTask(secrets->write(pinKey, QStringLiteral("9999")));
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.requirePin"), true));
    secrets->setAvailable(false);
    auto notifier = loaded();

    const TransferPreferences p = notifier->state();
    // An unknown PIN is kept apart from no PIN. activePin() gives nothing here, so a caller that
    // looked at it alone would take uploads to need no PIN; pinRequiredButUnknown() tells it
    // otherwise.
    EXPECT_TRUE(p.pinUnknown);
    EXPECT_TRUE(p.pinRequiredButUnknown()) << "the receive server refuses uploads that need the PIN";
    EXPECT_EQ(p.activePin(), std::nullopt);

    secrets->setAvailable(true);
    // Setters write the whole set of values, so this is where an unknown PIN could be stored as
    // none and wipe out 9999.
    runTask(notifier->setRequireConsent(false));
    EXPECT_EQ(secrets->entries().value(pinKey), QStringLiteral("9999"));
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.requireConsent")), false);

    // Setting the PIN makes it known again.
    runTask(notifier->setPin(QStringLiteral("1357")));
    EXPECT_FALSE(notifier->state().pinRequiredButUnknown());
    EXPECT_EQ(secrets->entries().value(pinKey), QStringLiteral("1357"));
}

TEST_F(TransferPreferencesTest, SettingsAreStoredEvenWhenTheSecretStoreRefusesThePin)
{
    auto notifier = loaded();
    secrets->setAvailable(false);
    // The load ended while the store was available, so the PIN is no longer unknown. Even this
    // setter then tries to store it, and the refusal becomes the failure of its task.
    EXPECT_NE(failureOf(notifier->setCompressOnSend(true)), QString()) << "the caller learns the PIN was not stored";
    EXPECT_TRUE(notifier->state().compressOnSend) << "the state stays as set";

    reopenSettings();
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.compressOnSend")), true);
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.webReceiver")), false);
}

TEST_F(TransferPreferencesTest, ValuesSetWhileLoadingApplyOnTopOfTheStoredOnes)
{
    runTask(secrets->write(pinKey, QStringLiteral("1111")));
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.compressOnSend"), true));
    auto notifier = make();
    EXPECT_TRUE(notifier->state().compressOnSend) << "the settings file is read at once";
    // Both setters are called before the load has been waited for, and their tasks run only
    // afterwards. The stored 1111 must not come in over 2222 when the secret store is read.
    auto pin = notifier->setPin(QStringLiteral("2222"));
    auto limit = notifier->setConcurrentLimit(8);
    EXPECT_EQ(notifier->state().concurrentLimit, 8) << "applied at once, over the stored values";
    runTask(std::move(pin));
    runTask(std::move(limit));

    EXPECT_EQ(notifier->state().pin, QStringLiteral("2222"));
    EXPECT_EQ(notifier->state().concurrentLimit, 8);
    EXPECT_TRUE(notifier->state().compressOnSend) << "no default was written over a stored value";
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.compressOnSend")), true);
    EXPECT_EQ(secrets->entries().value(pinKey), QStringLiteral("2222"));
}

// A locked keyring whose prompt nobody answers: the settings are there at once, setters that store no secret do
// not wait for it, one that stores the PIN fails after the wait (the state holds it), and the late answer does not
// replace the PIN set meanwhile.
TEST_F(TransferPreferencesTest, ASecretStoreThatDoesNotAnswerHoldsOnlyThePin)
{
    runTask(secrets->write(pinKey, QStringLiteral("1111")));
    runTask(settings->setBool(QStringLiteral("tembrel.transfer.requirePin"), true));
    secrets->setAnswering(false);
    // The third argument bounds the wait for the secret store. At 100 ms the PIN setter below
    // fails quickly instead of holding up the test.
    auto notifier = std::make_shared<TransferPreferencesNotifier>(settings, secrets, std::chrono::milliseconds(100));
    EXPECT_TRUE(notifier->state().pinRequiredButUnknown());
    runTask(notifier->setRequireConsent(false), std::chrono::seconds(5));
    EXPECT_EQ(settings->getBool(QStringLiteral("tembrel.transfer.requireConsent")), false);
    // Being ready to serve does not need a finished load: this ends in time although the PIN has
    // not been read.
    runTask(notifier->whenReadyToServe(), std::chrono::seconds(5));
    EXPECT_FALSE(notifier->isLoaded());

    EXPECT_NE(failureOf(notifier->setPin(QStringLiteral("2222"))).indexOf(QStringLiteral("has not answered")), -1);
    EXPECT_EQ(notifier->state().activePin(), QStringLiteral("2222"));

    secrets->setAnswering(true);
    runTask(notifier->whenLoaded(), std::chrono::seconds(5));
    EXPECT_EQ(notifier->state().activePin(), QStringLiteral("2222"));
    // Polled, because nothing in this test waits for the write of the new PIN to end.
    EXPECT_TRUE(test::waitUntil([&] { return secrets->entries().value(pinKey) == QStringLiteral("2222"); }));
}

TEST_F(TransferPreferencesTest, TheProviderKeepsOneNotifierOverTheSharedStores)
{
    ProviderContainer container(
        {settingsStoreProvider.overrideWithValue(settings), secretStoreProvider.overrideWithValue(secrets)});
    EXPECT_EQ(container.read(transferPreferencesProvider).concurrentLimit, 4);
    auto notifier = container.notifier(transferPreferencesProvider);
    runTask(notifier->whenLoaded());
    runTask(notifier->setWebReceiverEnabled(true));
    EXPECT_TRUE(container.read(transferPreferencesProvider).webReceiverEnabled);
    // A second notifier over the same stores would hold a state of its own, and its writes could
    // overwrite those of the first.
    EXPECT_EQ(container.notifier(transferPreferencesProvider), notifier);
    runTask(container.dispose());
}

} // namespace
} // namespace tembrel
