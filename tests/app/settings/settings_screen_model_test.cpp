/*
 * Drives the appearance, device, transfers and privacy sections of the settings screen against a
 * container of providers and checks what they store, publish and report. Tests that need the
 * sections call makeModel() first, which builds the container, then the sections on top of it,
 * then waits for the stored values to load. Results are read back from the section getters, from
 * the preferences file or secret store, and from the collected snack bars and copied texts. Work
 * that finishes in a later event loop turn is awaited with waitFor(), while a fixed spin() is used
 * where the expected result is that nothing happens.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/files/temp_paths_in_use.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/widgets/color_tags.h"
#include "features/settings/avatar_file.h"
#include "features/settings/settings_appearance_section.h"
#include "features/settings/settings_device_section.h"
#include "features/settings/settings_privacy_section.h"
#include "features/settings/settings_transfers_section.h"
#include "i18n/translations.h"
#include "platform/async/sleep.h"
#include "tests/app/qt_printers.h"
#include "tests/app/settings/settings_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tembrel::test {
namespace {

// Encodes a solid red square in memory, so the avatar tests have a real, decodable picture without
// a file shipped beside them.
QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fixture that owns the sections and records their side effects. The members start out empty, so a
// test that skips makeModel() has no section to call.
class SettingsScreenModelTest : public ScreenFixture
{
protected:
    // The screen's four sections over the providers; the snack bars are collected in `snacks`.
    void makeModel(std::optional<QString> localIp = std::nullopt, SettingsTransfersHooks hooks = {})
    {
        // Must come first: each section below is constructed from a reference to this container.
        makeContainer(std::move(localIp));
        // Defaults fill only the hooks a test left empty, so a test can pass its own hook and keep
        // the rest. Copied text lands in a list instead of the system clipboard.
        if (!hooks.copyText)
            hooks.copyText = [this](const QString &text) { copied.append(text); };
        // A coroutine that finishes at once; the co_return is what makes the lambda a coroutine,
        // so calling it yields a task.
        if (!hooks.resetTlsIdentity)
            hooks.resetTlsIdentity = [](bool) -> QCoro::Task<> { co_return; };
        // A folder equal to the system temp path is taken as not chosen by the test and replaced
        // by the private one, so clearing the cache can't delete files of other programs.
        if (hooks.tempFolder == QDir::tempPath())
            hooks.tempFolder = temp.path();
        appearance = std::make_unique<SettingsAppearanceSection>(*container);
        device = std::make_unique<SettingsDeviceSection>(*container);
        transfers = std::make_unique<SettingsTransfersSection>(*container, std::move(hooks));
        privacy = std::make_unique<SettingsPrivacySection>(*container);
        // The lambda captures the fixture with no context object, so the connection lasts as long
        // as the sender. TearDown() destroys the sender while the fixture is still alive.
        QObject::connect(transfers.get(), &SettingsTransfersSection::snackBar,
                         [this](const QString &text) { snacks.append(text); });
        identityLoaded();
        // Runs until the stored transfer preferences are in, so that tests start from known
        // values, such as the limit of 4 the slider test relies on.
        runTask(container->notifier(transferPreferencesProvider)->whenLoaded());
        spin(std::chrono::milliseconds(20)); // the display preferences load in a later turn
    }

    void TearDown() override
    {
        // The sections were built on the container that the base fixture set up, so they go before
        // the base teardown. Resetting a pointer that is already empty does nothing, which covers
        // tests that closed a section early or made none.
        appearance.reset();
        device.reset();
        transfers.reset();
        privacy.reset();
        ScreenFixture::TearDown();
    }

    // Writes a file of exactly `size` bytes, closed and flushed when the function returns. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    void writeTemp(const QString &name, int size)
    {
        QFile file(temp.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    // Private folder for cache and avatar files, deleted with its contents when the fixture is
    // destroyed.
    QTemporaryDir temp;
    // The sections are held by pointer so that a test can destroy one midway, as the TLS renewal
    // test does to stand for a closed screen.
    std::unique_ptr<SettingsAppearanceSection> appearance;
    std::unique_ptr<SettingsDeviceSection> device;
    std::unique_ptr<SettingsTransfersSection> transfers;
    std::unique_ptr<SettingsPrivacySection> privacy;
    QStringList snacks;
    QStringList copied;
};

// Changes settings through the sections, then reads the file to prove that each value landed under
// its own key and in its stored form, for example theme index 1 as "dark" and speed unit index 2
// as "gbPerSec".
TEST_F(SettingsScreenModelTest, EachRowReachesItsOwnersStore)
{
    makeModel();
    appearance->setThemeIndex(1);
    appearance->setAmoled(true);
    appearance->chooseLanguage(1);
    transfers->setSpeedUnitIndex(2);
    transfers->setRefreshIntervalIndex(2);
    transfers->setUseHttps(true);
    transfers->setRequirePin(true);
    transfers->setCompressOnSend(true);
    transfers->setWebReceiverEnabled(true);
    privacy->setMaxTrustedDevices(7);
    privacy->setRequireConsent(false);
    privacy->setAutoAccept(false);
    device->setColorTagIndex(3);

    EXPECT_EQ(appearance->themeIndex(), 1);
    EXPECT_TRUE(appearance->darkTheme());
    EXPECT_EQ(appearance->languageLabel(), QStringLiteral("English"));
    EXPECT_EQ(transfers->speedUnitIndex(), 2);
    // This wait has to precede the file checks below, since the colour tag is stored
    // asynchronously.
    EXPECT_TRUE(waitFor([&] { return device->colorTagIndex() == 3; })); // the identity publishes once stored

    const auto file = fileOnDisk();
    EXPECT_EQ(file->getString(kThemeModeKey), QStringLiteral("dark"));
    EXPECT_EQ(file->getBool(kAmoledKey), true);
    EXPECT_EQ(file->getString(kLocaleKey), QStringLiteral("en"));
    EXPECT_EQ(file->getString(kSpeedUnitKey), QStringLiteral("gbPerSec"));
    EXPECT_EQ(file->getString(kRefreshIntervalKey), QStringLiteral("economy"));
    EXPECT_EQ(file->getBool(QStringLiteral("tembrel.transfer.useHttps")), true);
    EXPECT_EQ(file->getBool(QStringLiteral("tembrel.transfer.requirePin")), true);
    EXPECT_EQ(file->getBool(QStringLiteral("tembrel.transfer.compressOnSend")), true);
    EXPECT_EQ(file->getBool(QStringLiteral("tembrel.transfer.webReceiver")), true);
    EXPECT_EQ(file->getInt(QStringLiteral("tembrel.transfer.maxTrusted")), 7);
    EXPECT_EQ(file->getBool(QStringLiteral("tembrel.transfer.requireConsent")), false);
    EXPECT_EQ(file->getBool(QStringLiteral("tembrel.auto_accept_trusted")), false);
    EXPECT_EQ(file->getString(QStringLiteral("tembrel.device.colorTag")), QStringLiteral("EF4444"));

    // Choosing the current language writes nothing.
    appearance->setThemeIndex(0);
    appearance->chooseLanguage(1);
    EXPECT_EQ(fileOnDisk()->getString(kThemeModeKey), QStringLiteral("light"));
    // Moves the locale off the English chosen above before the test ends, and runs the task to its
    // end while the container still exists.
    runTask(container->notifier(localeProvider)->setLocale(AppLocaleOption::es));
}

TEST_F(SettingsScreenModelTest, ASliderDraggedOverSeveralStopsStoresEachInOrder)
{
    makeModel();
    // Declared before the subscription, whose callback writes to it, so the list outlives the
    // callback.
    QList<int> seen;
    auto subscription = container->listen(transferPreferencesProvider,
                                          [&](const TransferPreferences &next) { seen.append(next.concurrentLimit); });
    // The starting value matters for the expected list: because the limit is already 4, the first
    // step of the drag must publish nothing.
    ASSERT_EQ(transfers->concurrentLimit(), 4);
    for (int value : {4, 5, 6, 6, 7, 8, 9})
        transfers->setConcurrentLimit(value);
    // Seven calls give five publications: the opening 4 equals the current value and the second 6
    // repeats the first. No wait is needed because the values are published during the calls.
    EXPECT_EQ(seen, (QList<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(fileOnDisk()->getInt(QStringLiteral("tembrel.transfer.concurrent")), 9);
}

// Follows a PIN from the dialog into the secret store and checks that an empty result leaves the
// PIN empty.
TEST_F(SettingsScreenModelTest, PinDialogStoresAnyConfirmedResultAndTheRowHidesIt)
{
    makeModel();
    transfers->setRequirePin(true);
    EXPECT_FALSE(transfers->pinSet()); // the row reads "none"
    transfers->submitPin(QString());
    // There is no event to wait for when nothing should change, so the loop runs for a fixed time
    // to let a wrong write show up.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(transfers->pin(), QString());
    // The surrounding spaces are trimmed before storing, so the secret store receives "4321".
    transfers->submitPin(QStringLiteral(" 4321 "));
    EXPECT_TRUE(waitFor(
        [&] { return secrets->entries().value(QStringLiteral("tembrel.transfer.pin")) == QStringLiteral("4321"); }));
    EXPECT_TRUE(transfers->pinSet());
    EXPECT_FALSE(fileOnDisk()->contains(QStringLiteral("tembrel.transfer.pin"))); // only in the secret store
}

// Submitting the present alias or one made of blanks must not emit a change; a new one is trimmed
// and stored, so "  Desk  " becomes "Desk".
TEST_F(SettingsScreenModelTest, AliasDialogStoresOnlyANewNonBlankAlias)
{
    makeModel();
    const QString original = device->alias();
    // Created after the model has loaded, so signals from loading don't count against the expected
    // zero.
    QSignalSpy changes(device.get(), &SettingsDeviceSection::changed);
    device->submitAlias(original);
    device->submitAlias(QStringLiteral("   "));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(changes.count(), 0);
    device->submitAlias(QStringLiteral("  Desk  "));
    EXPECT_TRUE(waitFor([&] { return device->alias() == QStringLiteral("Desk"); }));
    EXPECT_EQ(fileOnDisk()->getString(QStringLiteral("tembrel.device.alias")), QStringLiteral("Desk"));
}

TEST_F(SettingsScreenModelTest, ChoosingAnEmojiStoresItThenRemovesThePictureAvatar)
{
    makeModel();
    // The picture has to be in place first, otherwise choosing an emoji would have nothing to
    // remove.
    runTask(container->notifier(localDeviceInfoProvider)->setAvatarFromBytes(pngBytes(64)));
    ASSERT_TRUE(device->hasAvatar());
    QStringList order;
    auto subscription = container->listen(localDeviceInfoProvider, [&](const AsyncValue<LocalDeviceInfo> &next) {
        // States without a value, such as loading, are skipped, so the list holds only published
        // identities.
        if (const LocalDeviceInfo *info = next.valueOrNull())
            order.append(info->emoji + (info->hasAvatar() ? QStringLiteral("+picture") : QString()));
    });
    device->chooseEmoji(QStringLiteral("\U0001F680"));
    EXPECT_TRUE(waitFor([&] { return !device->hasAvatar(); }));
    // Two separate publications in this order: the new emoji while the picture is still there,
    // then the picture gone. Removing the picture first would show up here as a different first
    // entry.
    EXPECT_EQ(order, (QStringList{QStringLiteral("\U0001F680+picture"), QStringLiteral("\U0001F680")}));
    EXPECT_FALSE(fileOnDisk()->contains(QStringLiteral("tembrel.device.avatarHash")));
}

// Tries each unsuitable path both as a drop and as a pick, then a web address, and last a good
// picture, which must be accepted silently.
TEST_F(SettingsScreenModelTest, AvatarFileIsTakenOnlyWhenItIsASmallLocalPicture)
{
    makeModel();
    const QString picture = temp.filePath(QStringLiteral("me.png"));
    const QString text = temp.filePath(QStringLiteral("notes.png"));
    const QString huge = temp.filePath(QStringLiteral("huge.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(32));
    }
    // The name ends in .png but the content is 100 letters x, so the refusal shows that the
    // extension alone isn't enough.
    writeTemp(QStringLiteral("notes.png"), 100);
    {
        QFile file(huge); // a picture header followed by more than the cap
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(32));
        // One byte over the cap. The start is the same valid picture that is accepted below, which
        // leaves the size as the reason for refusal.
        ASSERT_TRUE(file.resize(kMaxAvatarFileBytes + 1));
    }
    // Each refusal is logged as a failed drop or pick and told to the user.
    QSignalSpy notices(device.get(), &SettingsDeviceSection::snackBar);
    using Source = SettingsDeviceSection::AvatarSource;
    // Running count of expected notices. Six paths with two sources each bring it to 12.
    int told = 0;
    // Besides the two bad files, the list covers a folder, a path that isn't absolute, a device
    // that can be read without end, and a file that doesn't exist.
    for (const QString &refused : {text, huge, temp.path(), QStringLiteral("relative.png"), QStringLiteral("/dev/zero"),
                                   temp.filePath(QStringLiteral("missing.png"))}) {
        for (const Source source : {Source::drop, Source::pick}) {
            // Capturing starts before the call and ends after the notice has arrived, so the log
            // line falls inside it. The checks between are EXPECT, not ASSERT, because leaving the
            // test there would keep standard output captured.
            testing::internal::CaptureStdout();
            device->useAvatarFile(refused, source);
            ++told;
            EXPECT_TRUE(waitFor([&] { return notices.count() == told; })) << refused.toStdString();
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find(source == Source::drop ? "[Tembrel/settings] avatar drop failed: "
                                                      : "[Tembrel/settings] avatar pick failed: "),
                      std::string::npos)
                << out;
            EXPECT_FALSE(device->hasAvatar()) << refused.toStdString();
        }
    }
    EXPECT_TRUE(notices.constLast().at(0).toString().startsWith(QStringLiteral("Error: ")));
    testing::internal::CaptureStdout();
    device->usePickedAvatar(QUrl(QStringLiteral("https://example.invalid/me.png")));
    // The refusal is logged before the call returns, so the output can be read without a wait.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("avatar pick failed: not a local file"), std::string::npos);
    device->useAvatarFile(picture, Source::drop);
    EXPECT_TRUE(waitFor([&] { return device->hasAvatar(); }));
    // The extra one is the notice for the web address, so 12 + 1 = 13 and the accepted picture
    // adds none.
    EXPECT_EQ(notices.count(), told + 1) << "a taken picture says nothing";
}

// Covers the plain tag helpers, so no model is built. Matching ignores letter case and accepts a
// leading FF pair: "10b981" and "FF10B981" both give index 1. Malformed text, an empty tag and a
// well-formed colour outside the swatches, such as "123456", give 0.
TEST_F(SettingsScreenModelTest, ColourTagMapsToTheFirstSwatchWhenUnknown)
{
    struct Case
    {
        QString tag;
        int index;
    };
    for (const Case &c :
         {Case{QStringLiteral("ZZZ"), 0}, Case{QStringLiteral("10b981"), 1}, Case{QStringLiteral("FF10B981"), 1},
          Case{QStringLiteral("EC4899"), 5}, Case{QStringLiteral("123456"), 0}, Case{QString(), 0}})
        EXPECT_EQ(tagIndexOf(c.tag), c.index) << c.tag.toStdString();
    // Text that isn't a colour still yields a usable one, and turning that back into a tag gives a
    // fixed value instead of the bad input.
    EXPECT_EQ(tagOfColor(colorOfTag(QStringLiteral("zz"))), QStringLiteral("0686D4"));
}

// The address is put together from the protocol, the local address and the port when asked for, so
// switching to HTTPS changes the scheme at once and leaves the rest alone.
TEST_F(SettingsScreenModelTest, WebReceiverAddressFollowsTheProtocolAndTheLocalAddress)
{
    makeModel(QStringLiteral("192.168.1.20"));
    EXPECT_EQ(transfers->webReceiverUrl(), QString()); // no row while the receiver is off
    transfers->setWebReceiverEnabled(true);
    EXPECT_EQ(transfers->webReceiverUrl(), QStringLiteral("http://192.168.1.20:54317"));
    transfers->copyWebReceiverUrl();
    EXPECT_EQ(copied, QStringList{QStringLiteral("http://192.168.1.20:54317")});
    EXPECT_EQ(snacks, QStringList{t().settings.web_receiver_copied});
    transfers->setUseHttps(true);
    EXPECT_EQ(transfers->webReceiverUrl(), QStringLiteral("https://192.168.1.20:54317"));
}

// With the receiver on but no local address the URL is empty, and copying must then neither touch
// the copied texts nor announce success.
TEST_F(SettingsScreenModelTest, WebReceiverAddressWithoutLocalAddressCopiesNothing)
{
    makeModel(std::nullopt);
    transfers->setWebReceiverEnabled(true);
    EXPECT_EQ(transfers->webReceiverUrl(), QString()); // the row reads "—"
    transfers->copyWebReceiverUrl();
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(SettingsScreenModelTest, ClearCacheReportsTheFreedSizeAndSkipsWhatIsInUse)
{
    makeModel();
    writeTemp(QStringLiteral("tembrel-text-1.txt"), 2048);
    writeTemp(QStringLiteral("tembrel-zip-live.zip"), 500);
    writeTemp(QStringLiteral("other.txt"), 10);
    // Marks the zip as in use until the end of the test, so both clearing runs have to leave it
    // alone.
    TempPathLease running(temp.filePath(QStringLiteral("tembrel-zip-live.zip")));
    transfers->clearCache();
    ASSERT_TRUE(waitFor([&] { return snacks.size() == 1; }));
    // 2048 bytes are 2.0 KB. Had the 500 bytes of the leased zip been counted, the sum of 2548
    // would read about 2.5 KB.
    EXPECT_EQ(snacks[0], t().settings.cache_cleared(QStringLiteral("2.0 KB")));
    EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("tembrel-zip-live.zip"))));
    transfers->clearCache();
    ASSERT_TRUE(waitFor([&] { return snacks.size() == 2; }));
    // The leased zip is still in the folder, yet the second run frees nothing and says so instead
    // of reporting a size of zero.
    EXPECT_EQ(snacks[1], t().settings.cache_already_clean);
}

TEST_F(SettingsScreenModelTest, TlsRenewalReportsSuccessAndFailureWithTheProtocolShown)
{
    QList<bool> asked;
    bool fail = false;
    SettingsTransfersHooks hooks;
    // Stands in for the real renewal: it records the protocol it was given, suspends briefly, and
    // only then reads `fail`, so one hook serves both outcomes.
    hooks.resetTlsIdentity = [&](bool useHttps) -> QCoro::Task<> {
        asked.append(useHttps);
        co_await sleepFor(std::chrono::milliseconds(10));
        if (fail)
            throw std::runtime_error("key generation failed");
    };
    makeModel(std::nullopt, std::move(hooks));
    transfers->setUseHttps(true);
    transfers->resetTlsIdentity();
    ASSERT_TRUE(waitFor([&] { return snacks.size() == 1; }));
    EXPECT_EQ(snacks[0], t().settings.reset_tls_identity_done);
    // Changed only after the first renewal has reported, since the hook reads the flag late and
    // would otherwise fail the first run too.
    fail = true;
    transfers->resetTlsIdentity();
    ASSERT_TRUE(waitFor([&] { return snacks.size() == 2; }));
    // The exception's text is carried into the message shown to the user.
    EXPECT_EQ(snacks[1], t().settings.reset_tls_identity_error(QStringLiteral("key generation failed")));
    EXPECT_EQ(asked, (QList<bool>{true, true}));

    // A screen closed while the renewal runs shows nothing.
    transfers->resetTlsIdentity();
    // Destroys the section while the hook is still in its 10 ms sleep. The 50 ms spin outlasts
    // that sleep, and as `fail` is still true, a late report would appear as a third snack bar.
    transfers.reset();
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(snacks.size(), 2);
}

// The device is added through the provider, not the section, so the count must follow changes made
// elsewhere.
TEST_F(SettingsScreenModelTest, TrustedRowCountsTheList)
{
    makeModel();
    EXPECT_EQ(privacy->trustedCount(), 0);
    runTask(container->notifier(trustedDevicesProvider)
                ->trust(QStringLiteral("Phone"), std::nullopt, QStringLiteral("mobile"), QStringLiteral("abc")));
    EXPECT_EQ(privacy->trustedCount(), 1);
}

// A change reaches the rows of the sections that show it and no others; the transfer preferences feed the
// transfers and the privacy group both.
TEST_F(SettingsScreenModelTest, EachSectionTellsOnlyTheChangesItShows)
{
    makeModel(QStringLiteral("192.168.1.20"));
    struct Case
    {
        const char *change;
        std::function<void()> make;
        // Names of the sections expected to signal, in the order of the `sections` list below,
        // because the two lists are compared element by element.
        std::vector<const char *> told;
        // Whether the change has been published; the identity publishes once stored.
        std::function<bool()> published = [] { return true; };
    };
    // The cases share one model and run in order, so each must differ from the state left by those
    // before it; setting a value that already holds might signal nothing.
    const std::vector<Case> cases{
        {"theme", [&] { appearance->setThemeIndex(1); }, {"appearance"}},
        {"AMOLED", [&] { appearance->setAmoled(true); }, {"appearance"}},
        {"language", [&] { appearance->chooseLanguage(1); }, {"appearance"}},
        {"colour tag", [&] { device->setColorTagIndex(2); }, {"device"}, [&] { return device->colorTagIndex() == 2; }},
        {"alias",
         [&] { device->submitAlias(QStringLiteral("Desk")); },
         {"device"},
         [&] { return device->alias() == QStringLiteral("Desk"); }},
        {"speed unit", [&] { transfers->setSpeedUnitIndex(1); }, {"transfers"}},
        {"refresh interval", [&] { transfers->setRefreshIntervalIndex(2); }, {"transfers"}},
        {"web receiver", [&] { transfers->setWebReceiverEnabled(true); }, {"transfers", "privacy"}},
        {"consent", [&] { privacy->setRequireConsent(false); }, {"transfers", "privacy"}},
        {"auto-accept", [&] { privacy->setAutoAccept(false); }, {"privacy"}},
        {"trusted device",
         [&] {
             runTask(
                 container->notifier(trustedDevicesProvider)
                     ->trust(QStringLiteral("Phone"), std::nullopt, QStringLiteral("mobile"), QStringLiteral("abc")));
         },
         {"privacy"}},
    };
    // Borrowed base class pointers; the fixture keeps ownership, so no section may be reset while
    // the loop runs.
    const std::vector<std::pair<const char *, SettingsSection *>> sections{{"appearance", appearance.get()},
                                                                           {"device", device.get()},
                                                                           {"transfers", transfers.get()},
                                                                           {"privacy", privacy.get()}};
    for (const Case &c : cases) {
        // New spies for each case, so signals from earlier changes aren't counted. They sit behind
        // pointers because a QSignalSpy can't be copied into a vector.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const auto &[name, section] : sections)
            spies.push_back(std::make_unique<QSignalSpy>(section, &SettingsSection::changed));
        c.make();
        // The spies are read only after the change is published; a device change read too early
        // would look as if no section had been told.
        ASSERT_TRUE(waitFor(c.published)) << c.change;
        std::vector<const char *> told;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // One signal or several count alike: the test asks who was told, not how often.
            if (!spies[i]->isEmpty())
                told.push_back(sections[i].first);
        }
        // Converted to std::string because comparing const char pointers would compare addresses,
        // not text.
        EXPECT_EQ(std::vector<std::string>(told.begin(), told.end()),
                  std::vector<std::string>(c.told.begin(), c.told.end()))
            << c.change;
    }
    // The language case left the locale on English, so it is changed again before the test ends.
    runTask(container->notifier(localeProvider)->setLocale(AppLocaleOption::es));
}

} // namespace
} // namespace tembrel::test
