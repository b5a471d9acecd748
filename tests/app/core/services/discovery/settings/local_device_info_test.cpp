/*
 * Checks that a device's identity is made once, stored under settings keys and found again after a
 * restart, and that its avatar is kept in step in three places: the published state, the settings
 * and a PNG file. A test makes a notifier over the fixture's settings, waits until its
 * asynchronous load has ended, runs setters to completion and then compares those places. A
 * restart is played by letting the notifier go, reopening the settings and making another
 * notifier. COMPUTERNAME is shared by the whole process and feeds a newly made alias, so it is set
 * before each test and put back afterwards.
 */
#include "core/services/discovery/records/avatar_image.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/utils/sha256_hex.h"
#include "core/utils/store_providers.h"
#include "platform/providers/provider_container.h"
#include "tests/support/holder_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSysInfo>

using namespace std::chrono_literals;

namespace tembrel {
namespace {

using test::runTask;

const QString aliasKey = QStringLiteral("tembrel.device.alias");
const QString fingerprintKey = QStringLiteral("tembrel.device.fingerprint");
const QString avatarHashKey = QStringLiteral("tembrel.device.avatarHash");
const QString avatarPathKey = QStringLiteral("tembrel.device.avatarPath");

// Fills the picture with a pattern instead of one colour, so its content depends on position. Each
// channel wraps at 256: pixel (300, 2) gets red 44, green 2 and blue 600 % 256 = 88. The same
// arguments give the same pixels.
QByteArray imageBytes(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The format is detected from the content, as a buffer has no file name to go by. Anything but PNG
// gives an invalid size, so comparing the result with an expected size checks format and
// dimensions together.
QSize pngSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // QImageReader opens a closed device for reading by itself, so the buffer needs no open()
    // here.
    QImageReader reader(&buffer);
    return reader.format() == "png" ? reader.size() : QSize();
}

struct LocalDeviceInfoTest : test::HolderFixture
{
    // Members are initialised in declaration order after the base class, so the fixture's folder
    // must exist before this line and avatarFolder before avatarFile.
    QString avatarFolder = folder.filePath(QStringLiteral("Tembrel/Tembrel"));
    QString avatarFile = avatarFolder + QStringLiteral("/tembrel_avatar.png");
    // Read while the fixture is constructed, which GoogleTest does before SetUp, so it holds the
    // value from before the override.
    QByteArray savedComputerName = qgetenv("COMPUTERNAME");

    void SetUp() override { qputenv("COMPUTERNAME", "STUDIO-PC"); }
    void TearDown() override
    {
        HolderFixture::TearDown();
        qputenv("COMPUTERNAME", savedComputerName);
    }

    std::unique_ptr<LocalDeviceInfoNotifier> make(const QString &avatarAt = {})
    {
        return std::make_unique<LocalDeviceInfoNotifier>(settings, avatarAt.isEmpty() ? avatarFolder : avatarAt);
    }
    // The state once the load has ended.
    static AsyncValue<LocalDeviceInfo> settled(const LocalDeviceInfoNotifier &notifier)
    {
        // Polls in steps of 5 ms and leaves as soon as the load ends. After 1000 turns, about five
        // seconds, it gives up and returns the state that is still loading, so a stuck load fails
        // the caller's check instead of hanging the run.
        for (int turn = 0; turn < 1000 && notifier.state().isLoading(); ++turn)
            test::spin(5ms);
        return notifier.state();
    }
    std::unique_ptr<LocalDeviceInfoNotifier> loaded(const QString &avatarAt = {})
    {
        auto notifier = make(avatarAt);
        // ASSERT_TRUE can't be used in a function that returns a value. The error text is only
        // evaluated when the check fails.
        EXPECT_TRUE(settled(*notifier).hasValue()) << settled(*notifier).errorText().toStdString();
        return notifier;
    }
    // Returns a reference, so tests copy the identity wherever they need to compare it after a
    // later setter or after the notifier is gone.
    const LocalDeviceInfo &info(const LocalDeviceInfoNotifier &notifier) { return notifier.state().value(); }
};

TEST_F(LocalDeviceInfoTest, AFreshStoreMakesAnIdentityThatARestartKeeps)
{
    auto notifier = make();
    // Must come before anything that waits: construction only begins the load, and the state has
    // no identity yet.
    EXPECT_TRUE(notifier->state().isLoading());
    ASSERT_TRUE(settled(*notifier).hasValue());
    const LocalDeviceInfo first = info(*notifier);
    EXPECT_EQ(first.alias, QStringLiteral("STUDIO-PC"));
    // Anchored at both ends: exactly 32 lower-case hex digits, nothing before or after.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first.fingerprint).hasMatch())
        << first.fingerprint.toStdString();
    EXPECT_EQ(first.emoji, QStringLiteral("💻"));
    EXPECT_EQ(first.colorTag, QStringLiteral("0686D4"));
    EXPECT_EQ(first.deviceType, TemDeviceType::desktop);
    EXPECT_EQ(first.deviceModel,
              QSysInfo::prettyProductName().isEmpty() ? QStringLiteral("Unknown") : QSysInfo::prettyProductName());
    EXPECT_FALSE(first.hasAvatar());
    EXPECT_EQ(settings->getString(aliasKey), first.alias);
    EXPECT_EQ(settings->getString(fingerprintKey), first.fingerprint);

    notifier.reset();
    reopenSettings();
    // With the name changed, an alias made anew would read RENAMED-PC; STUDIO-PC can only come
    // from the store.
    qputenv("COMPUTERNAME", "RENAMED-PC");
    auto again = loaded();
    EXPECT_EQ(info(*again).alias, QStringLiteral("STUDIO-PC"));
    EXPECT_EQ(info(*again).fingerprint, first.fingerprint);
}

TEST_F(LocalDeviceInfoTest, EmptyStoredTextsFollowTheirOwnRules)
{
    runTask(settings->setString(aliasKey, QString()));
    runTask(settings->setString(QStringLiteral("tembrel.device.emoji"), QString()));
    // An integer under a key that is read as text: the default colour is expected, not "42".
    runTask(settings->setInt(QStringLiteral("tembrel.device.colorTag"), 42));
    auto notifier = loaded();
    EXPECT_EQ(info(*notifier).alias, QStringLiteral("STUDIO-PC")) << "an empty alias is made anew";
    EXPECT_EQ(settings->getString(aliasKey), QStringLiteral("STUDIO-PC"));
    EXPECT_EQ(info(*notifier).emoji, QString()) << "an empty emoji stays empty";
    EXPECT_EQ(info(*notifier).colorTag, QStringLiteral("0686D4")) << "a value of another kind counts as absent";
}

TEST_F(LocalDeviceInfoTest, SettersStoreThenPublishAndTheAnnouncementCarriesThem)
{
    auto notifier = loaded();
    QStringList aliases;
    // Added after the load, and aliases.first() is expected to be the new alias, so adding a
    // listener must not call it with the current state.
    auto listening = notifier->addListener([&](const auto &state) { aliases.append(state.value().alias); });
    runTask(notifier->setAlias(QStringLiteral("Zoë’s desk")));
    runTask(notifier->setEmoji(QStringLiteral("🦊")));
    runTask(notifier->setColorTag(QStringLiteral("10B981")));
    EXPECT_EQ(aliases.first(), QStringLiteral("Zoë’s desk"));
    EXPECT_EQ(settings->getString(aliasKey), QStringLiteral("Zoë’s desk"));

    const AnnounceMessage message = info(*notifier).toAnnounce(QStringLiteral("https"));
    // Compares the whole encoded text, so key order and spacing count too. Both placeholders are
    // filled by one arg() call, which doesn't scan inserted text again: a "%2" inside the model
    // name would stay as it is.
    EXPECT_EQ(QString::fromUtf8(message.encode()),
              QStringLiteral(R"({"alias":"Zoë’s desk","version":"1.0","deviceModel":"%1","deviceType":"desktop",)"
                             R"("fingerprint":"%2","port":54317,"protocol":"https","download":false,)"
                             R"("announce":true,"emoji":"🦊","colorTag":"10B981"})")
                  .arg(*info(*notifier).deviceModel, info(*notifier).fingerprint));

    notifier.reset();
    reopenSettings();
    auto again = loaded();
    EXPECT_EQ(info(*again).emoji, QStringLiteral("🦊"));
    EXPECT_EQ(info(*again).colorTag, QStringLiteral("10B981"));
}

TEST_F(LocalDeviceInfoTest, AnAvatarIsScaledToAStablePngThatARestartLoads)
{
    auto notifier = loaded();
    // JPEG input shows that the stored picture is encoded anew as PNG, not copied.
    const QByteArray wide = imageBytes(1024, 512, "JPG");
    runTask(notifier->setAvatarFromBytes(wide));
    const LocalDeviceInfo withAvatar = info(*notifier);
    ASSERT_TRUE(withAvatar.hasAvatar());
    // Width is brought to 256 and the height follows: 512 * 256 / 1024 = 128.
    EXPECT_EQ(pngSize(*withAvatar.avatarBytes), QSize(256, 128));
    // The hash covers the scaled PNG, not the bytes passed in: the first 16 hex digits of its
    // SHA-256.
    EXPECT_EQ(withAvatar.avatarHash, sha256Hex(*withAvatar.avatarBytes).left(16));
    EXPECT_EQ(withAvatar.avatarPath, avatarFile);
    EXPECT_EQ(settings->getString(avatarHashKey), withAvatar.avatarHash);
    QFile file(avatarFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), *withAvatar.avatarBytes);
    // Closed before the next setter writes the same path, since an open handle can block replacing
    // a file on Windows.
    file.close();

    runTask(notifier->setAvatarFromBytes(wide));
    EXPECT_EQ(info(*notifier).avatarHash, withAvatar.avatarHash) << "the same image gives the same hash";

    notifier.reset();
    reopenSettings();
    auto again = loaded();
    EXPECT_EQ(info(*again), withAvatar);

    runTask(again->setAvatarFromBytes(imageBytes(64, 64)));
    EXPECT_EQ(pngSize(*info(*again).avatarBytes), QSize(256, 256)) << "smaller images are enlarged";

    // 256 wide it would be 2,560 high: a tall image fits 1,024 high instead, in its proportions.
    runTask(again->setAvatarFromBytes(imageBytes(40, 400)));
    // The width follows from the height limit: 40 * 1024 / 400 = 102.4, which becomes 102.
    EXPECT_EQ(pngSize(*info(*again).avatarBytes), QSize(102, 1024));
    EXPECT_EQ(settings->getString(avatarHashKey), info(*again).avatarHash);
}

TEST_F(LocalDeviceInfoTest, BytesThatCannotBeAnAvatarAreRefusedAndTheOldOneStays)
{
    auto notifier = loaded();
    runTask(notifier->setAvatarFromBytes(imageBytes(300, 300)));
    const LocalDeviceInfo before = info(*notifier);
    const QByteArray stored = settingsFile();

    // Each entry fails for a different reason. The first 60 bytes of a PNG still hold the
    // signature (8 bytes) and the header chunk (25), so the size can be read but the picture can't
    // be decoded. The last entry is one byte over the limit.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } refused[] = {
        {"not an image", QByteArrayLiteral("%PDF-1.7 definitely not a picture")},
        {"an image cut short", imageBytes(300, 300).left(60)},
        {"over the input limit", QByteArray(AvatarImage::maxInputBytes + 1, 'x')},
    };
    for (const auto &c : refused) {
        EXPECT_NE(failureOf(notifier->setAvatarFromBytes(c.bytes)), QString()) << c.what;
        EXPECT_EQ(info(*notifier), before) << c.what;
    }
    // Leaves time for a late write to reach the file; comparing at once could miss it.
    test::spin(50ms);
    EXPECT_EQ(settingsFile(), stored);
}

TEST_F(LocalDeviceInfoTest, ClearingAndLosingTheAvatarFile)
{
    auto notifier = loaded();
    runTask(notifier->setAvatarFromBytes(imageBytes(128, 128)));
    const QString hash = info(*notifier).avatarHash;

    // The keys stay when the file is gone, but the identity has no avatar.
    QFile::remove(avatarFile);
    // Reset first, because the assignment alone would build the new notifier while the old one was
    // still alive.
    notifier.reset();
    notifier = loaded();
    EXPECT_FALSE(info(*notifier).hasAvatar());
    EXPECT_EQ(info(*notifier).avatarHash, QString());
    EXPECT_EQ(settings->getString(avatarHashKey), hash);

    runTask(notifier->setAvatarFromBytes(imageBytes(128, 128)));
    ASSERT_TRUE(QFile::exists(avatarFile));
    runTask(notifier->clearAvatar());
    EXPECT_FALSE(QFile::exists(avatarFile));
    // Clearing removes the hash and path keys along with the file, unlike a lost file, which
    // leaves the keys behind.
    EXPECT_FALSE(settings->contains(avatarHashKey));
    EXPECT_FALSE(settings->contains(avatarPathKey));
    EXPECT_FALSE(info(*notifier).hasAvatar());
    EXPECT_EQ(info(*notifier).avatarPath, std::nullopt);
}

TEST_F(LocalDeviceInfoTest, AnAvatarFileThatCannotBeWrittenKeepsThePreviousPath)
{
    // A regular file stands where a parent folder is needed, so the avatar folder can't be
    // created, whatever the user's rights are.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto notifier = loaded(blocker.fileName() + QStringLiteral("/inside"));
    runTask(notifier->setAvatarFromBytes(imageBytes(256, 256)));
    // A failed file write doesn't fail the setter: the hash is still published and stored. No path
    // was set earlier, so none appears in the state or the settings.
    EXPECT_FALSE(info(*notifier).avatarHash.isEmpty());
    EXPECT_EQ(info(*notifier).avatarPath, std::nullopt);
    EXPECT_EQ(settings->getString(avatarHashKey), info(*notifier).avatarHash);
    EXPECT_FALSE(settings->contains(avatarPathKey));
}

TEST_F(LocalDeviceInfoTest, TheProviderLoadsOnFirstRead)
{
    ProviderContainer container({settingsStoreProvider.overrideWithValue(settings)});
    // The first read starts the load and returns at once, still loading; whenReady then waits for
    // the identity.
    EXPECT_TRUE(container.read(localDeviceInfoProvider).isLoading());
    const LocalDeviceInfo identity = runTask(container.whenReady(localDeviceInfoProvider));
    EXPECT_EQ(identity.alias, QStringLiteral("STUDIO-PC"));
    EXPECT_EQ(container.read(localDeviceInfoProvider).value(), identity);
    runTask(container.dispose());
}

} // namespace
} // namespace tembrel
