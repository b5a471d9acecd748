/*
 * Runs NativePicker and NativeDropReceiver against a FakeEngine that publishes fake channels as
 * properties, so no dialog or drag of the platform takes part. A pick reaches the fake as a
 * recorded request; the test then plays the host by calling answer with a request number, and the
 * paths come back through a callback or a task. Each new FakeEngine numbers its requests from 41,
 * which is why the tests answer 41 and 42. Results may need the event loop, so the tests wait or
 * run the task before they check them.
 */
#include "core/i18n/locale_settings.h"
#include "core/services/native_channels/native_drop_receiver.h"
#include "core/services/native_channels/native_picker.h"
#include "tests/app/native_channels/fake_native_channels.h"
#include "tests/support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tembrel::AppLocale;
using tembrel::DroppedItems;
using tembrel::LocaleSettings;
using tembrel::NativeDropReceiver;
using tembrel::NativePicker;
using tembrel::PickKind;

using tembrel::test::FakeEngine;

TEST(NativePicker, AnswersEachPickWithItsOwnRequestsPaths)
{
    FakeEngine fake;
    const NativePicker picker = NativePicker::onEngine(&fake.engine);
    ASSERT_TRUE(picker.isAvailable());

    std::optional<QStringList> folder;
    std::optional<QStringList> images;
    QObject page;
    // The fake starts at 40 and increments before returning, so this pick is request 41 and the
    // next one 42.
    picker.pick(PickKind::Folder, &page, [&](const QStringList &paths) { folder = paths; });
    picker.pick(PickKind::Media, &page, [&](const QStringList &paths) { images = paths; });
    EXPECT_EQ(fake.picker->kinds, (QList<int>{TEMBREL_PICK_FOLDER, TEMBREL_PICK_MEDIA}));

    // The second request is answered first: a picker that paired answers with picks by order of
    // arrival would give these two files to the folder callback.
    fake.picker->answer(42, {QStringLiteral("/p/a.png"), QStringLiteral("/p/b.mp4")});
    fake.picker->answer(41, {QStringLiteral("/p")});
    fake.picker->answer(41, {QStringLiteral("/again")}); // a second answer changes nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder && images; }, 2000));
    EXPECT_EQ(*folder, QStringList{QStringLiteral("/p")});
    EXPECT_EQ(*images, (QStringList{QStringLiteral("/p/a.png"), QStringLiteral("/p/b.mp4")}));
}

// Each request carries its filter to the host: the label from the current language's table, the patterns of the
// kind; the kinds that take any file or a folder carry none.
TEST(NativePicker, RequestsCarryTheFilterLabelOfTheCurrentLanguage)
{
    struct Case
    {
        AppLocale locale;
        PickKind kind;
        const char *label;
    };
    const Case cases[] = {
        {AppLocale::es, PickKind::Media, "Imágenes y videos"},
        {AppLocale::es, PickKind::Image, "Imágenes"},
        {AppLocale::en, PickKind::Media, "Images and videos"},
        {AppLocale::en, PickKind::Image, "Images"},
        {AppLocale::es, PickKind::Files, ""},
        {AppLocale::en, PickKind::Folder, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The language belongs to a shared instance, and the change is a task; it has to finish
        // before the pick, whose label is expected in this case's language.
        ASSERT_EQ(tembrel::test::runTask(LocaleSettings::instance().setLocale(c.locale)), c.locale);
        // A new engine for each case restarts the numbering and the record, so the one request of
        // the case is 41 and filters holds one entry.
        FakeEngine fake;
        // Without a callback, pick gives a task. The request must already be with the fake when
        // pick returns, since filters is read next without a turn of the event loop.
        auto pick = NativePicker::onEngine(&fake.engine).pick(c.kind);
        ASSERT_EQ(fake.picker->filters.size(), 1);
        const auto &[label, patterns] = fake.picker->filters.front();
        EXPECT_EQ(label, QString::fromUtf8(c.label));
        if (c.kind == PickKind::Media || c.kind == PickKind::Image) {
            EXPECT_TRUE(patterns.contains(QStringLiteral("*.png")));
            EXPECT_TRUE(patterns.contains(QStringLiteral("*.jpg")));
            // The video pattern is what tells Media from Image; both carry the picture patterns.
            EXPECT_EQ(patterns.contains(QStringLiteral("*.mp4")), c.kind == PickKind::Media);
        } else {
            EXPECT_TRUE(patterns.isEmpty());
        }
        // An empty answer ends the pick, so no request stays open when this case's engine goes
        // away.
        fake.picker->answer(41, {});
        EXPECT_EQ(tembrel::test::runTask(std::move(pick)), QStringList());
    }
    // The shared instance outlasts this test and the last case left it at en, so later tests in
    // the process would otherwise find English.
    tembrel::test::runTask(LocaleSettings::instance().setLocale(AppLocale::es));
}

TEST(NativePicker, AGonePageIsNeverCalledBack)
{
    FakeEngine fake;
    const NativePicker picker = NativePicker::onEngine(&fake.engine);
    bool called = false;
    // Held by pointer so that the page can be destroyed while its pick is still open.
    auto page = std::make_unique<QObject>();
    picker.pick(PickKind::Image, page.get(), [&](const QStringList &) { called = true; });
    page.reset();
    fake.picker->answer(41, {QStringLiteral("/p/a.png")});
    // Gives a late callback time to run; without the wait the check would pass even if the call
    // were merely still queued.
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST(NativePicker, CancelledMissingOrVanishedPickersAnswerWithNothing)
{
    FakeEngine fake;
    const NativePicker picker = NativePicker::onEngine(&fake.engine);
    auto cancelled = picker.pick(PickKind::Files);
    fake.picker->answer(41, {});
    EXPECT_EQ(tembrel::test::runTask(std::move(cancelled)), QStringList());

    auto vanished = picker.pick(PickKind::Files);
    // Destroys the channel while request 42 is open: the pick must end with an empty list instead
    // of waiting for an answer that cannot come. A deleted QObject leaves its parent's list of
    // children, so FakeEngine does not delete it again.
    delete fake.picker;
    EXPECT_EQ(tembrel::test::runTask(std::move(vanished)), QStringList());
    // The picker was made while the channel existed, so availability has to follow the channel's
    // life and not the moment of creation.
    EXPECT_FALSE(picker.isAvailable());

    // An engine without the channel property: the pick still answers, with no paths, but only
    // after the call has returned.
    QObject bareEngine;
    const NativePicker none = NativePicker::onEngine(&bareEngine);
    EXPECT_FALSE(none.isAvailable());
    bool answered = false;
    QObject page;
    none.pick(PickKind::Folder, &page, [&](const QStringList &paths) {
        answered = true;
        EXPECT_TRUE(paths.isEmpty());
    });
    EXPECT_FALSE(answered) << "never inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
}

TEST(NativeDropReceiver, RelaysTheDragsAndDropsOfTheChannel)
{
    FakeEngine fake;
    QObject page;
    NativeDropReceiver *receiver = NativeDropReceiver::onEngine(&fake.engine, &page);
    ASSERT_TRUE(receiver->isAvailable());
    // A spy records only what is emitted after its construction, so both come before the first
    // signal.
    QSignalSpy entered(receiver, &NativeDropReceiver::dragEntered);
    QSignalSpy left(receiver, &NativeDropReceiver::dragLeft);

    Q_EMIT fake.drop->entered();
    Q_EMIT fake.drop->left();
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);

    auto next = receiver->nextDrop();
    // The empty second path must come through as it is; the receiver neither filters nor reorders
    // the list.
    Q_EMIT fake.drop->dropped({QStringLiteral("/a"), QString()}, QPointF(3, 4));
    const DroppedItems items = tembrel::test::runTask(std::move(next));
    EXPECT_EQ(items.paths, (QStringList{QStringLiteral("/a"), QString()}));
    EXPECT_EQ(items.position, QPointF(3, 4));

    QObject bareEngine;
    EXPECT_FALSE(NativeDropReceiver::onEngine(&bareEngine, &page)->isAvailable());
}
