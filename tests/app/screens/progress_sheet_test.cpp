/*
 * Feeds hand-made progress events to a TransferProgressViewModel and checks the texts, fraction
 * and navigation it exposes. A test publishes into a broadcast stream that replaces the progress
 * provider, the event loop spins briefly, and the getters are then read. Settings live in a
 * temporary folder of each test, so a speed unit set in one does not reach another.
 */
#include "core/engine/transfer_service_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/services/preferences/display_preferences.h"
#include "core/utils/store_providers.h"
#include "features/transfer/transfer_progress_view_model.h"
#include "i18n/translations.h"
#include "platform/async/broadcast_stream.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/qt_printers.h"
#include "tests/app/screens/fake_navigation.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

struct ProgressSheet : ::testing::Test
{
    // Declaration order matters here: the store needs the folder's path, and the sheet needs the
    // container and the navigation. Destruction runs the other way, so the sheet goes first and
    // the folder last.
    QTemporaryDir folder;
    std::shared_ptr<SettingsStore> store =
        std::make_shared<SettingsStore>(folder.filePath(QStringLiteral("settings.json")));
    BroadcastStream<TransferProgress> events;
    std::shared_ptr<FakeNavigation> navigation = std::make_shared<FakeNavigation>();
    ProviderContainer container{
        {settingsStoreProvider.overrideWithValue(store),
         transferProgressProvider.overrideWith([this](const Ref &) { return events.stream(); })}};
    TransferProgressViewModel sheet{pageContext(container), navigation};

    // Disposal runs while the sheet and the event stream still exist, since members are destroyed
    // only after TearDown.
    void TearDown() override { runTask(container.dispose()); }
    void publish(TransferProgress event)
    {
        // The spin gives the event time to reach the sheet before the caller reads a getter.
        events.add(std::move(event));
        spin(5ms);
    }
};

TEST_F(ProgressSheet, InitialTexts)
{
    EXPECT_EQ(sheet.label(), QStringLiteral("\u2026"));
    EXPECT_EQ(sheet.bytesText(), QStringLiteral("0 B / 1 B"));
    EXPECT_EQ(sheet.progress(), 0.0);
    EXPECT_FALSE(sheet.active());
    EXPECT_EQ(sheet.speedText(), QStringLiteral("\u2014"));
    EXPECT_EQ(sheet.etaText(), QStringLiteral("\u2014"));
}

TEST_F(ProgressSheet, FollowsEveryEvent)
{
    const Translations &texts = LocaleSettings::instance().providerTable();
    runTask(container.notifier(speedUnitProvider)->setUnit(SpeedUnit::mbps));
    // An empty file id stands for the phase before the first file, and the label says so.
    publish({.fileId = QString(), .received = 0, .total = 2048, .bytesPerSecond = 0});
    EXPECT_EQ(sheet.label(), texts.transfer.preparing);
    // 1536 / 1024 gives 1.5 KB, and 1'250'000 bytes a second times 8 is 10'000'000 bits, or 10.0
    // Mbps in decimal units.
    publish({.fileId = QStringLiteral("f1"), .received = 1536, .total = 3 * 1024 * 1024, .bytesPerSecond = 1'250'000});
    EXPECT_EQ(sheet.label(), texts.transfer.file_label);
    EXPECT_EQ(sheet.bytesText(), QStringLiteral("1.5 KB / 3.0 MB"));
    EXPECT_TRUE(sheet.active());
    EXPECT_EQ(sheet.speedText(), QStringLiteral("10.0 Mbps"));
    // More received than the total would be a fraction of 5.0; it is capped at 1.0.
    publish({.fileId = QStringLiteral("f1"), .received = 5000, .total = 1000, .bytesPerSecond = 10});
    EXPECT_EQ(sheet.progress(), 1.0);
    EXPECT_EQ(sheet.etaText(), QStringLiteral("\u2014")) << "nothing left";
}

TEST_F(ProgressSheet, EtaExamples)
{
    // Totals of seconds * 100 at 100 B/s leave exactly that many seconds. Minutes are not folded
    // into hours: 3725 = 62 * 60 + 5.
    const std::pair<qint64, const char *> cases[] = {{125, "2:05"}, {59, "0:59"}, {3725, "62:05"}};
    for (const auto &[seconds, shown] : cases) {
        publish({.fileId = QStringLiteral("f"), .received = 0, .total = seconds * 100, .bytesPerSecond = 100});
        EXPECT_EQ(sheet.etaText(), QString::fromLatin1(shown)) << seconds;
    }
    publish({.fileId = QStringLiteral("f"), .received = 0, .total = 249, .bytesPerSecond = 100});
    EXPECT_EQ(sheet.etaText(), QStringLiteral("0:02")) << "2.49 s rounds down";
    publish({.fileId = QStringLiteral("f"), .received = 0, .total = 250, .bytesPerSecond = 100});
    EXPECT_EQ(sheet.etaText(), QStringLiteral("0:03")) << "halves round up";
    // Up to seven days is shown; beyond that, as a tiny speed over a large remainder gives, nothing is.
    publish({.fileId = QStringLiteral("f"), .received = 0, .total = 604'800, .bytesPerSecond = 1});
    EXPECT_EQ(sheet.etaText(), QStringLiteral("10080:00"));
    // 604'800 / 0.99 is about 610'909 s, just past the limit. 1e-300 gives a number no integer
    // type holds, so the limit has to apply before any conversion.
    for (const double speed : {0.99, 1e-300}) {
        publish({.fileId = QStringLiteral("f"), .received = 0, .total = 604'800, .bytesPerSecond = speed});
        EXPECT_EQ(sheet.etaText(), QStringLiteral("\u2014")) << speed;
    }
}

TEST_F(ProgressSheet, PausedShowsDashesWhileBytesFollow)
{
    publish({.fileId = QStringLiteral("f"), .received = 100, .total = 1000, .bytesPerSecond = 100});
    sheet.togglePause();
    EXPECT_TRUE(sheet.paused());
    EXPECT_EQ(sheet.speedText(), QStringLiteral("\u2014"));
    EXPECT_EQ(sheet.etaText(), QStringLiteral("\u2014"));
    // The event is taken in while paused, so resuming counts from it: (1000 - 500) / 100 is 5 s,
    // not the 9 s of the first event.
    publish({.fileId = QStringLiteral("f"), .received = 500, .total = 1000, .bytesPerSecond = 100});
    EXPECT_EQ(sheet.progress(), 0.5);
    EXPECT_EQ(sheet.bytesText(), QStringLiteral("500 B / 1000 B"));
    sheet.togglePause();
    EXPECT_EQ(sheet.etaText(), QStringLiteral("0:05"));
}

TEST_F(ProgressSheet, UnitChangeRedrawsTheSpeed)
{
    // 1'073'741'824 is 1024 cubed, so GB/s counts in binary steps. The unit changes after the
    // event, and the text must follow without another one.
    publish({.fileId = QStringLiteral("f"), .received = 1, .total = 10, .bytesPerSecond = 1'073'741'824});
    runTask(container.notifier(speedUnitProvider)->setUnit(SpeedUnit::gbPerSec));
    EXPECT_EQ(sheet.speedText(), QStringLiteral("1.00 GB/s"));
}

TEST_F(ProgressSheet, CancelLeavesWithoutTheEngine)
{
    sheet.cancel();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("go /queue")});
    // Two entries make canPop() true, so cancel pops; with the single entry before, it had to go
    // to /queue.
    navigation->stack = {QStringLiteral("/home"), QStringLiteral("/transfer")};
    navigation->moves.clear();
    sheet.cancel();
    EXPECT_EQ(navigation->moves, QStringList{QStringLiteral("pop")});
}

} // namespace
