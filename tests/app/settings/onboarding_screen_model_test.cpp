/*
 * Tests the model behind the onboarding page, the emoji catalogue and the emoji picker's model,
 * with no QML involved. A screen-model test usually seeds a settings file, builds the container
 * over it and then opens the model with two callbacks: one stores the completion flag, the other
 * counts the arrivals at home. Whether the identity has loaded before the model opens is part of
 * what is tested, so that order matters. Results are read from the model and, where storing
 * matters, from a fresh store over the same file.
 */
#include "core/widgets/color_tags.h"
#include "features/onboarding/emoji_catalog.h"
#include "features/onboarding/emoji_picker_model.h"
#include "features/onboarding/onboarding_screen_model.h"
#include "platform/async/sleep.h"
#include "tests/app/qt_printers.h"
#include "tests/app/settings/settings_fixture.h"

#include <QSignalSpy>

#include <stdexcept>

namespace tembrel::test {
namespace {

// The model never sees this key; it only calls the setter that open() hands it, and that setter
// writes here.
const QString kFlagKey = QStringLiteral("test.onboarding.complete");

// The callbacks passed to the model capture the fixture, so a test can change failFlag or
// flagInFile between two finishes of the same model.
class OnboardingScreenModelTest : public ScreenFixture
{
protected:
    void TearDown() override
    {
        // The model was built on *container, so it has to go before the base class disposes of the
        // container.
        model.reset();
        ScreenFixture::TearDown();
    }

    // Stores the identity a previous start left, before the providers read the file.
    void storeIdentity(const QString &alias, const QString &emoji, const QString &tag)
    {
        // This store lives only for the call. makeContainer() later opens another one over the
        // same path, which is how a value left by an earlier start is imitated.
        SettingsStore before(settingsPath());
        runTask(before.setString(QStringLiteral("tembrel.device.alias"), alias));
        runTask(before.setString(QStringLiteral("tembrel.device.emoji"), emoji));
        runTask(before.setString(QStringLiteral("tembrel.device.colorTag"), tag));
    }

    void open()
    {
        model = std::make_unique<OnboardingScreenModel>(
            *container,
            [this](bool value) -> QCoro::Task<> {
                // Counted before the wait and before a possible failure, so a failed attempt
                // counts as well.
                ++flagWrites;
                // The pause makes a finish outlast the call that started it, which leaves room for
                // a second press while the first is under way.
                co_await sleepFor(std::chrono::milliseconds(5));
                // Read only after the pause, so a test must leave the switch alone until the
                // finish has ended.
                if (failFlag)
                    throw std::runtime_error("disk full");
                if (flagInFile)
                    co_await store->setBool(kFlagKey, value);
            },
            [this] { ++wentHome; });
    }

    std::unique_ptr<OnboardingScreenModel> model;
    int flagWrites = 0;
    int wentHome = 0;
    bool failFlag = false;
    bool flagInFile = true;
};

TEST_F(OnboardingScreenModelTest, StartsFromALoadedIdentity)
{
    // The tag is the second swatch, index 1, so the result cannot be mistaken for the first swatch
    // that an unreadable tag gives.
    storeIdentity(QStringLiteral("Desk"), QStringLiteral("\U0001F680"), QStringLiteral("10B981"));
    makeContainer();
    identityLoaded();
    open();
    EXPECT_TRUE(model->ready());
    EXPECT_EQ(model->alias(), QStringLiteral("Desk"));
    EXPECT_EQ(model->selectedEmoji(), QStringLiteral("\U0001F680"));
    EXPECT_EQ(model->selectedColorIndex(), 1);
}

TEST_F(OnboardingScreenModelTest, ALateIdentityFillsOnlyWhatTheUserLeftAlone)
{
    // Each pass has its own file and container, but wentHome belongs to the fixture and runs on: 1
    // after the first pass, 2 after the second.
    for (bool userActs : {false, true}) {
        SCOPED_TRACE(userActs);
        // Without a stored fingerprint the load writes one first, so the identity is still loading here.
        QFile::remove(settingsPath());
        storeIdentity(QStringLiteral("Desk"), QStringLiteral("\U0001F680"), QStringLiteral("zz"));
        makeContainer();
        open(); // before the identity has loaded
        EXPECT_FALSE(model->ready());
        model->finish(); // waits for the identity
        EXPECT_TRUE(model->finishing()) << "busy while it waits";
        // Until the identity arrives the model shows a laptop, which is also the catalogue's first
        // emoji.
        EXPECT_EQ(model->selectedEmoji(), QStringLiteral("\U0001F4BB"));
        if (userActs) {
            // These edits come after finish() was called and must still be stored: the waiting
            // finish takes the slide's values when it runs, not when it was asked for.
            model->setAlias(QStringLiteral("Laptop"));
            model->chooseEmoji(QStringLiteral("\U0001F431"));
            model->chooseColor(tagColors()[4]);
        }
        identityLoaded();
        ASSERT_TRUE(waitFor([&] { return model->ready(); }));
        EXPECT_EQ(model->alias(), userActs ? QStringLiteral("Laptop") : QStringLiteral("Desk"));
        EXPECT_EQ(model->selectedEmoji(), userActs ? QStringLiteral("\U0001F431") : QStringLiteral("\U0001F680"));
        EXPECT_EQ(model->selectedColorIndex(), userActs ? 4 : 0); // "zz" reads as the first swatch
        // The finish asked for early runs now, with what the slide shows.
        ASSERT_TRUE(waitFor([&] { return wentHome == (userActs ? 2 : 1); }));
        EXPECT_EQ(fileOnDisk()->getString(QStringLiteral("tembrel.device.alias")),
                  userActs ? QStringLiteral("Laptop") : QStringLiteral("Desk"));
        // The order of TearDown(), done by hand so that the next pass can delete the file and
        // start again.
        model.reset();
        runTask(container->dispose());
        container.reset();
    }
}

TEST_F(OnboardingScreenModelTest, SkipStoresWhatTheSetUpSlideShowsThenTheFlag)
{
    // The tag is stored in lower case so that writing it back in upper case shows up as a change.
    storeIdentity(QStringLiteral("Desk"), QStringLiteral("\U0001F680"), QStringLiteral("10b981"));
    makeContainer();
    identityLoaded();
    open();
    model->setAlias(QStringLiteral("   "));
    QStringList writes;
    // Listening starts after the load, so only the finish is recorded. The emoji is written first,
    // while the tag still reads 10b981, and the tag second, which gives 10B981: two entries in
    // that order.
    auto subscription = container->listen(localDeviceInfoProvider, [&](const AsyncValue<LocalDeviceInfo> &next) {
        writes.append(next.value().emoji + QLatin1Char('/') + next.value().colorTag);
    });
    model->finish();
    model->finish(); // a second press while finishing
    ASSERT_TRUE(waitFor([&] { return wentHome == 1; }));
    // A second finish would need the setter's 5 ms pause, so 30 ms gives it time to show up in the
    // counters.
    spin(std::chrono::milliseconds(30));
    EXPECT_EQ(wentHome, 1);
    EXPECT_EQ(flagWrites, 1);
    // The emoji, then the tag in upper case; the blank name leaves the alias alone.
    EXPECT_EQ(writes, (QStringList{QStringLiteral("\U0001F680/10b981"), QStringLiteral("\U0001F680/10B981")}));
    const auto file = fileOnDisk();
    EXPECT_EQ(file->getBool(kFlagKey), true);
    EXPECT_EQ(file->getString(QStringLiteral("tembrel.device.alias")), QStringLiteral("Desk"));
    EXPECT_EQ(file->getString(QStringLiteral("tembrel.device.emoji")), QStringLiteral("\U0001F680"));
    EXPECT_EQ(file->getString(QStringLiteral("tembrel.device.colorTag")), QStringLiteral("10B981"));
}

TEST_F(OnboardingScreenModelTest, AFailingFlagWriteLetsTheUserTryAgain)
{
    makeContainer();
    identityLoaded();
    open();
    // The spaces around the name are there to be trimmed: the file must end up with "Studio".
    model->setAlias(QStringLiteral(" Studio "));
    QSignalSpy failures(model.get(), &OnboardingScreenModel::finishFailed);
    failFlag = true;
    model->finish();
    ASSERT_TRUE(waitFor([&] { return failures.count() == 1; }));
    // The signal's first argument carries the text of the exception that the setter threw.
    EXPECT_EQ(failures[0][0].toString(), QStringLiteral("disk full"));
    EXPECT_FALSE(model->finishing());
    EXPECT_EQ(wentHome, 0);
    failFlag = false;
    // The same model must accept another finish after a failure, so the failed one may not leave
    // it marked as finishing.
    model->finish();
    ASSERT_TRUE(waitFor([&] { return wentHome == 1; }));
    EXPECT_EQ(fileOnDisk()->getString(QStringLiteral("tembrel.device.alias")), QStringLiteral("Studio"));
}

TEST_F(OnboardingScreenModelTest, AnIdentityThatCannotBeStoredStillFinishes)
{
    // The settings file lies below a regular file: the first start's writes fail and so does every setter.
    QFile blocker(home.filePath(QStringLiteral("blocker")));
    // The file has to exist for the path below it to be impossible: no directory can be made where
    // a regular file stands.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settingsFile = blocker.fileName() + QStringLiteral("/settings.json");
    // The flag would go to the same unwritable store and fail the finish, so the setter only
    // counts here.
    flagInFile = false;
    makeContainer();
    open();
    // The model has to become ready on a load that ends in an error too, or a finish would wait
    // for ever.
    ASSERT_TRUE(waitFor([&] { return model->ready(); }));
    ASSERT_TRUE(container->read(localDeviceInfoProvider).hasError());
    model->setAlias(QStringLiteral("Desk"));
    model->finish();
    ASSERT_TRUE(waitFor([&] { return wentHome == 1; }));
    EXPECT_EQ(flagWrites, 1);
}

TEST(EmojiCatalog, CategoriesInChipOrder)
{
    QStringList ids;
    for (const EmojiCategory &category : emojiCategories())
        ids.append(category.id);
    // Comparing the whole list checks the order as well as the set, since the chips follow it.
    EXPECT_EQ(ids, QStringLiteral("all,tech,cool,animals,nature,fun,travel,human").split(QLatin1Char(',')));
    EXPECT_EQ(emojiOfCategory(QStringLiteral("all")).size(), 67);
    EXPECT_EQ(emojiOfCategory(QStringLiteral("tech")).size(), 11);
    EXPECT_EQ(emojiOfCategory(QStringLiteral("all")).first(), QStringLiteral("\U0001F4BB"));
    EXPECT_EQ(emojiOfCategory(QStringLiteral("all")).last(), QStringLiteral("\U0001F918"));
    EXPECT_TRUE(emojiOfCategory(QStringLiteral("unknown")).isEmpty());
}

TEST(EmojiCatalog, TonedFormsAndSamenessGoByCodePoint)
{
    const QString medium = QStringLiteral("\U0001F3FD");
    struct Case
    {
        QString emoji;
        QString toned;
    };
    // The tone is appended to a plain emoji, but takes the place of a trailing U+FE0F: 270C FE0F
    // becomes 270C 1F3FD, not 270C FE0F 1F3FD.
    for (const Case &c : {Case{QStringLiteral("\U0001F44D"), QStringLiteral("\U0001F44D\U0001F3FD")},
                          Case{QStringLiteral("\u270C\uFE0F"), QStringLiteral("\u270C\U0001F3FD")},
                          Case{QStringLiteral("\U0001F590\uFE0F"), QStringLiteral("\U0001F590\U0001F3FD")},
                          Case{QStringLiteral("\u270B"), QStringLiteral("\u270B\U0001F3FD")}})
        EXPECT_EQ(withSkinTone(c.emoji, medium), c.toned);
    EXPECT_EQ(withSkinTone(QStringLiteral("\U0001F44D"), QString()), QStringLiteral("\U0001F44D"));

    EXPECT_TRUE(isEffectivelySameEmoji(QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F44D")));
    EXPECT_TRUE(isEffectivelySameEmoji(QStringLiteral("\U0001F44D\U0001F3FB"), QStringLiteral("\U0001F44D\U0001F3FF")));
    // Only the skin tone is disregarded; a variation selector still makes two strings differ.
    EXPECT_FALSE(isEffectivelySameEmoji(QStringLiteral("\u270C\uFE0F"), QStringLiteral("\u270C")));
    // Same high surrogate, other emoji: a comparison of UTF-16 units would call these the same.
    EXPECT_FALSE(isEffectivelySameEmoji(QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F44B")));

    EXPECT_EQ(skinToneLabelKey(medium), QStringLiteral("onboarding.skin_tone.medium"));
    EXPECT_EQ(skinToneLabelKey(QStringLiteral("x")), QStringLiteral("onboarding.skin_tone.tone_default"));
}

TEST(EmojiPicker, ToneStaysAcrossCategoriesAndATonedChoiceIsHighlightedUntoned)
{
    EmojiPickerModel sheet;
    EXPECT_EQ(sheet.category(), QStringLiteral("all"));
    EXPECT_FALSE(sheet.showsTones());
    sheet.setCategory(QStringLiteral("human"));
    EXPECT_TRUE(sheet.showsTones());
    sheet.setTone(QStringLiteral("\U0001F3FD"));
    EXPECT_TRUE(sheet.visible().contains(QStringLiteral("\U0001F44D\U0001F3FD")));
    EXPECT_EQ(sheet.toneLabelKey(), QStringLiteral("onboarding.skin_tone.medium"));

    sheet.setCategory(QStringLiteral("tech"));
    EXPECT_EQ(sheet.tone(), QStringLiteral("\U0001F3FD"));
    // The category hides the tone row but keeps the tone, and it is applied even to a laptop, so
    // the first entry is the laptop followed by the modifier.
    EXPECT_EQ(sheet.visible().first(), QStringLiteral("\U0001F4BB\U0001F3FD"));
    EXPECT_EQ(sheet.visible().size(), 11);
    // An unknown id leaves the category as it was.
    sheet.setCategory(QStringLiteral("nope"));
    EXPECT_EQ(sheet.category(), QStringLiteral("tech"));

    // Opened again with the toned choice: the untoned grid highlights the plain thumb.
    EmojiPickerModel again;
    again.setCurrentEmoji(QStringLiteral("\U0001F44D\U0001F3FD"));
    again.setCategory(QStringLiteral("human"));
    QStringList highlighted;
    for (const QString &emoji : again.visible()) {
        // The current emoji is toned and the grid is not, so an exact comparison would highlight
        // nothing.
        if (again.isCurrent(emoji))
            highlighted.append(emoji);
    }
    EXPECT_EQ(highlighted, QStringList{QStringLiteral("\U0001F44D")});
    again.setTone(QString());
    EXPECT_EQ(again.tone(), QString());
}

} // namespace
} // namespace tembrel::test
