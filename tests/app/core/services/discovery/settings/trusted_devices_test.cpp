/*
 * Checks the list of trusted devices and the auto-accept switch, from stored text to published
 * state. Tests call trust, untrust and updateAlias on a notifier over the fixture's settings,
 * count listener calls to see whether a change was published, and reopen the settings to see what
 * was kept. The state is read straight after construction, with no wait for a load. The last test
 * goes through providers, where the list and the per-fingerprint answers must agree.
 */
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "tests/support/holder_fixture.h"

#include <QDateTime>

namespace tembrel {
namespace {

using test::runTask;

// Holds a list of strings, each one a device record as JSON text.
const QString listKey = QStringLiteral("tembrel.trusted_devices");

struct TrustedDevicesTest : test::HolderFixture
{
    // Keeps the order of the list, so comparing the result checks each device's place as well as
    // its presence.
    QStringList fingerprints(const QList<TrustedDevice> &devices)
    {
        QStringList list;
        for (const auto &d : devices)
            list.append(d.fingerprint);
        return list;
    }
};

TEST_F(TrustedDevicesTest, RecordJsonKeepsItsKeyOrderAndLocalTime)
{
    // Built as local time, and the JSON below shows the same clock reading with no offset or "Z".
    // A missing model is written as null, not left out.
    const QDateTime local(QDate(2026, 12, 14), QTime(14, 13, 24, 123));
    TrustedDevice device{QStringLiteral("ab12"), QStringLiteral("Zoë’s phone"), std::nullopt, QStringLiteral("mobile"),
                         Timestamp::fromDateTime(local)};
    EXPECT_EQ(json::dump(device.toJson()), R"({"fingerprint":"ab12","alias":"Zoë’s phone","deviceModel":null,)"
                                           R"("deviceType":"mobile","addedAt":"2026-12-14T14:13:24.123"})");
    device.deviceModel = QStringLiteral("Pixel");
    // Makes the time 14:13:24.123456, so the round trip fails if anything finer than a millisecond
    // is lost.
    device.addedAt = device.addedAt + std::chrono::microseconds(456);
    const auto back = TrustedDevice::fromJson(device.toJson(), Timestamp());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, device);
}

TEST_F(TrustedDevicesTest, TrustIsKeptAcrossARestartAndNeverDuplicated)
{
    auto notifier = std::make_shared<TrustedDevicesNotifier>(settings);
    EXPECT_TRUE(notifier->state().isEmpty());
    runTask(notifier->trust(QStringLiteral("Desk"), QStringLiteral("Debian 12"), QStringLiteral("desktop"),
                            QStringLiteral("f1")));
    runTask(notifier->trust(QStringLiteral("Phone"), std::nullopt, QStringLiteral("mobile"), QStringLiteral("f2")));
    int told = 0;
    // Added after the two calls that do change the list, so told counts only what follows.
    auto listening = notifier->addListener([&](const auto &) { ++told; });
    // A known fingerprint keeps its first record: alias and type are not updated, which is why the
    // alias is still Desk after the restart.
    runTask(notifier->trust(QStringLiteral("Renamed"), std::nullopt, QStringLiteral("web"), QStringLiteral("f1")));
    runTask(notifier->trust(QStringLiteral("Nobody"), std::nullopt, QStringLiteral("web"), QString()));
    EXPECT_EQ(told, 0) << "an already trusted or empty fingerprint changes nothing";
    EXPECT_TRUE(notifier->isTrusted(QStringLiteral("f2")));
    EXPECT_FALSE(notifier->isTrusted(QStringLiteral("F2"))) << "exact match only";
    EXPECT_FALSE(notifier->isTrusted(QString()));

    const QList<TrustedDevice> before = notifier->state();
    notifier.reset();
    reopenSettings();
    auto again = std::make_shared<TrustedDevicesNotifier>(settings);
    // Compares whole records, so the time each device was added must survive storage too.
    EXPECT_EQ(again->state(), before);
    EXPECT_EQ(again->state().first().alias, QStringLiteral("Desk"));
    EXPECT_EQ(again->state().first().deviceModel, QStringLiteral("Debian 12"));

    runTask(again->untrust(QStringLiteral("f1")));
    EXPECT_EQ(fingerprints(again->state()), QStringList{QStringLiteral("f2")});
    EXPECT_EQ(settings->getStringList(listKey)->size(), 1);
}

TEST_F(TrustedDevicesTest, UnreadableRecordsAreDroppedAndDuplicatesMerged)
{
    // Eight records give two devices. Five are dropped: no fingerprint, an alias that isn't text,
    // an empty fingerprint, text that isn't JSON, and an array in place of an object. "d" stays in
    // spite of its bad time, and the two "a" records become one.
    runTask(settings->setStringList(listKey,
                                    {
                                        QStringLiteral(R"({"fingerprint":"a","alias":"First","deviceType":"mobile",)"
                                                       R"("addedAt":"2026-01-02T03:04:05.006"})"),
                                        QStringLiteral(R"({"alias":"no fingerprint"})"),
                                        QStringLiteral(R"({"fingerprint":"b","alias":7})"),
                                        QStringLiteral(R"({"fingerprint":"","alias":"empty"})"),
                                        QStringLiteral("not json"),
                                        QStringLiteral(R"(["fingerprint","c"])"),
                                        QStringLiteral(R"({"fingerprint":"d","addedAt":"yesterday"})"),
                                        QStringLiteral(R"({"fingerprint":"a","alias":"Second","deviceModel":null})"),
                                    }));
    // Taken before the notifier loads the list, so a time filled in during the load can't be
    // earlier than this.
    const Timestamp before = Timestamp::now();
    TrustedDevicesNotifier notifier(settings);
    const QList<TrustedDevice> devices = notifier.state();
    // Asserted, since the checks below index into the list.
    ASSERT_EQ(fingerprints(devices), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    EXPECT_EQ(devices[0].alias, QStringLiteral("Second")) << "the later record's content at the first one's place";
    // The later record replaces the earlier one whole, not field by field. It names no type, so
    // the type falls to the default desktop instead of keeping mobile, and its missing time
    // becomes the load time.
    EXPECT_EQ(devices[0].deviceType, QStringLiteral("desktop"));
    EXPECT_GE(devices[0].addedAt, before);
    EXPECT_EQ(devices[1].alias, QStringLiteral("Unknown"));
    EXPECT_GE(devices[1].addedAt, before) << "an unreadable time reads as the load time";

    // No device matches, yet the call still writes the list: the stored entries go from eight to
    // two.
    runTask(notifier.untrust(QStringLiteral("nobody")));
    EXPECT_EQ(settings->getStringList(listKey)->size(), 2) << "dropped records leave with the next write";
}

TEST_F(TrustedDevicesTest, UpdateAliasRenamesInPlaceOnlyWhenSomethingChanges)
{
    TrustedDevicesNotifier notifier(settings);
    runTask(notifier.trust(QStringLiteral("One"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("f1")));
    runTask(notifier.trust(QStringLiteral("Two"), std::nullopt, QStringLiteral("desktop"), QStringLiteral("f2")));
    const TrustedDevice first = notifier.state().first();
    int told = 0;
    auto listening = notifier.addListener([&](const auto &) { ++told; });
    // Three calls that must publish nothing: an empty alias, the alias it already has, and a
    // fingerprint that isn't in the list.
    runTask(notifier.updateAlias(QStringLiteral("f1"), QString()));
    runTask(notifier.updateAlias(QStringLiteral("f1"), QStringLiteral("One")));
    runTask(notifier.updateAlias(QStringLiteral("f9"), QStringLiteral("Nine")));
    EXPECT_EQ(told, 0);

    runTask(notifier.updateAlias(QStringLiteral("f1"), QStringLiteral("Uno")));
    EXPECT_EQ(told, 1);
    // The expected record is the old one with only its alias changed, so the check also fails if
    // renaming touches the time added or any other field.
    TrustedDevice renamed = first;
    renamed.alias = QStringLiteral("Uno");
    EXPECT_EQ(notifier.state().first(), renamed);
    reopenSettings();
    EXPECT_EQ(TrustedDevicesNotifier(settings).state().first().alias, QStringLiteral("Uno"));
}

TEST_F(TrustedDevicesTest, AutoAcceptIsOnUntilSwitchedOff)
{
    EXPECT_TRUE(AutoAcceptNotifier(settings).state());
    {
        // Scoped so that this notifier is gone before the settings are reopened.
        AutoAcceptNotifier notifier(settings);
        runTask(notifier.setEnabled(false));
        EXPECT_FALSE(notifier.state());
    }
    reopenSettings();
    EXPECT_FALSE(AutoAcceptNotifier(settings).state());

    // Overwrites the stored false, so the true read next is the default and not an earlier choice.
    runTask(settings->setString(QStringLiteral("tembrel.auto_accept_trusted"), QStringLiteral("no")));
    EXPECT_TRUE(AutoAcceptNotifier(settings).state()) << "an unreadable value counts as absent";
}

TEST_F(TrustedDevicesTest, ProvidersShareOneListAndIsTrustedFollowsIt)
{
    ProviderContainer container({settingsStoreProvider.overrideWithValue(settings)});
    const QString fingerprint = QStringLiteral("f1");
    // Read once before the change, so the later reads show that an answer already given is worked
    // out again when the list changes.
    EXPECT_FALSE(container.read(isTrustedProvider(fingerprint)));
    // Goes through the container's own notifier; one made separately would not be the one whose
    // state these providers read.
    runTask(container.notifier(trustedDevicesProvider)
                ->trust(QStringLiteral("Desk"), std::nullopt, QStringLiteral("desktop"), fingerprint));
    EXPECT_TRUE(container.read(isTrustedProvider(fingerprint)));
    EXPECT_EQ(container.read(trustedDevicesProvider).size(), 1);
    EXPECT_TRUE(container.read(autoAcceptTrustedProvider));
    runTask(container.notifier(trustedDevicesProvider)->untrust(fingerprint));
    EXPECT_FALSE(container.read(isTrustedProvider(fingerprint)));
    runTask(container.dispose());
}

} // namespace
} // namespace tembrel
