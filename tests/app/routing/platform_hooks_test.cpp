/*
 * Checks how shared items become one IncomingShare, what a clipboard read reports, and how the
 * share and background services start on a desktop. The first test runs a plain function over a
 * table, while the others go through the application's clipboard or an unaltered container and run
 * the resulting tasks to their end.
 */
#include "core/services/background/background_setup.h"
#include "core/services/clipboard/clipboard_snapshot.h"
#include "core/services/sharing/share_intent_service.h"
#include "platform/providers/provider_container.h"
#include "tests/app/qt_printers.h"
#include "tests/support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;

TEST(NormaliseShareEvent, FilesWinTheLastTextCountsEmptyPathsDrop)
{
    struct Case
    {
        const char *name;
        QList<SharedItem> items;
        // No value means that no text is expected, which is not the same as an empty text.
        std::optional<QString> text;
        QStringList files;
    };
    const QString a = QStringLiteral("/p/a.jpg");
    const QString b = QStringLiteral("/p/b.jpg");
    // Any file with a path discards the text, even a text that came between two files. Without
    // files the last text or link counts, so "one" followed by "two" gives "two". Empty strings
    // count as neither file nor text.
    const Case cases[] = {
        {"two images and a text",
         {{a, SharedItemKind::image}, {QStringLiteral("hola"), SharedItemKind::text}, {b, SharedItemKind::image}},
         std::nullopt,
         {a, b}},
        {"a link alone",
         {{QStringLiteral("https://x.org"), SharedItemKind::link}},
         QStringLiteral("https://x.org"),
         {}},
        {"a later text replaces an earlier one",
         {{QStringLiteral("one"), SharedItemKind::text}, {QStringLiteral("two"), SharedItemKind::link}},
         QStringLiteral("two"),
         {}},
        {"only an empty text", {{QString(), SharedItemKind::text}}, std::nullopt, {}},
        {"a file without a path", {{QString(), SharedItemKind::file}}, std::nullopt, {}},
        {"nothing", {}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const IncomingShare share = normaliseShareEvent({c.items});
        EXPECT_EQ(share.text, c.text) << c.name;
        EXPECT_EQ(share.files, c.files) << c.name;
        EXPECT_EQ(share.isEmpty(), !c.text && c.files.isEmpty()) << c.name;
    }
}

TEST(ReadClipboard, TextGivesATextSnapshotAnythingElseTheEmptyOne)
{
    // The clipboard belongs to the application object, so the test program must have created a
    // QGuiApplication first.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("hola\nmundo"));
    ClipboardSnapshot snapshot = runTask(readClipboard());
    EXPECT_EQ(snapshot.kind, ClipboardKind::text);
    EXPECT_EQ(snapshot.text, QStringLiteral("hola\nmundo"));

    // An empty text must read as the empty kind, not as a text snapshot of no length.
    clipboard->setText(QString());
    EXPECT_EQ(runTask(readClipboard()).kind, ClipboardKind::empty);

    // The clipboard takes ownership of the data in setMimeData, so it is not deleted here.
    auto *picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    clipboard->setMimeData(picture);
    snapshot = runTask(readClipboard());
    // The snapshot still held the earlier text; the new one must carry none, not even an empty
    // string.
    EXPECT_EQ(snapshot.kind, ClipboardKind::empty);
    EXPECT_FALSE(snapshot.text.has_value());
}

TEST(PlatformHooks, ShareServiceStartsWithoutAChannelAndTheBackgroundNeedsNoSetUp)
{
    ProviderContainer container;
    const auto service = container.read(shareIntentServiceProvider);
    EXPECT_TRUE(service->isStarted()) << "no channel on this desktop, and starting never fails";
    // The stream exists but has had no event yet, which shows as loading and not as an error.
    EXPECT_TRUE(container.read(shareIntentEventsProvider).isLoading());
    EXPECT_FALSE(container.read(pendingShareProvider).has_value());
    EXPECT_FALSE(container.read(foregroundTransferServiceProvider));

    EXPECT_TRUE(container.read(backgroundSetupProvider).isLoading()) << "delivered asynchronously";
    const BackgroundStatus status = runTask(container.whenReady(backgroundSetupProvider));
    EXPECT_FALSE(status.needsSetup);

    // Disposing the container has to close the service's stream, so that listeners learn that no
    // more shares will come.
    runTask(container.dispose());
    EXPECT_TRUE(service->events().isClosed());
}
