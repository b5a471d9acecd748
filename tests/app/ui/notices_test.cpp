#include "core/widgets/popup_tracker.h"
#include "qml_scene.h"
#include "tests/support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kNoticeScene = R"(
import QtQuick
import Tembrel.Ui
Item {
    id: root
    width: 800; height: 600
    property int shortDuration: 400
    Component.onCompleted: TopPillNotice.durationMs = shortDuration
    Component.onDestruction: TopPillNotice.durationMs = 3000
    function show(message, options) { return TopPillNotice.show(root, message, false, options) }
    function showPlain(message) { return TopPillNotice.show(root, message, false) }
    function current() { return TopPillNotice.current }
}
)";

QObject *currentPill(QmlScene &scene)
{
    return scene.call("current").value<QObject *>();
}

} // namespace

TEST(TopPillNotice, SecondNoticeReplacesTheFirstAndLastsItsOwnDuration)
{
    QmlScene scene(kNoticeScene);
    QPointer<QObject> first = scene.call("showPlain", {QStringLiteral("first")}).value<QObject *>();
    ASSERT_TRUE(first);
    spin(250ms);
    QPointer<QObject> second = scene.call("showPlain", {QStringLiteral("second")}).value<QObject *>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the first pill is removed at once";
    EXPECT_EQ(currentPill(scene), second.data());

    spin(250ms); // past the first pill's 400 ms: its timer must not remove the second
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->property("visible").toBool());
    EXPECT_EQ(currentPill(scene), second.data());

    spin(250ms); // past the second pill's own 400 ms
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_EQ(currentPill(scene), nullptr);
}

TEST(TopPillNotice, ErrorWithDetailOpensTheDialogWhichCopiesTheDetail)
{
    QmlScene scene(kNoticeScene);
    const QString detail = QStringLiteral("SocketError: connection refused\n  at upload (transfer_client.cpp:812)");
    QObject *pill = scene
                        .call("show", {QStringLiteral("Send failed"), QVariantMap{{QStringLiteral("error"), true},
                                                                                  {QStringLiteral("detail"), detail}}})
                        .value<QObject *>();
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->property("interactive").toBool());
    auto *chevron = scene.item("pillChevron");
    ASSERT_NE(chevron, nullptr);
    EXPECT_TRUE(chevron->isVisible());

    const int before = PopupTracker::instance()->openPopupCount();
    scene.click(chevron);
    QQuickItem *copy = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (copy = scene.item("copyButton")) && copy->isVisible(); }));
    EXPECT_EQ(PopupTracker::instance()->openPopupCount(), before + 1);
    auto *log = scene.item("errorLog");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->property("text").toString(), detail);
    const QTextDocument *document = log->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().lineHeight(), 150) << "lines 1.5 apart";
    const qreal pixels = log->property("font").value<QFont>().pointSizeF() *
                         QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72;
    EXPECT_NEAR(pixels, 11.5, 0.01);

    ASSERT_TRUE(waitUntil([&] { return copy->property("opacity").toReal() == 1.0; }));
    scene.click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), detail);
    QObject *copied = currentPill(scene);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->property("message").toString(), QStringLiteral("Copiado al portapapeles"));
    EXPECT_TRUE(copied->property("success").toBool());
    EXPECT_EQ(PopupTracker::instance()->openPopupCount(), before + 1) << "the dialog stays open";

    scene.click(scene.item("closeButton"));
    ASSERT_TRUE(waitUntil([&] { return PopupTracker::instance()->openPopupCount() == before; }));
}

TEST(TopPillNotice, ErrorWithoutDetailIsNotInteractive)
{
    QmlScene scene(kNoticeScene);
    QObject *pill = scene
                        .call("show", {QStringLiteral("Failed"), QVariantMap{{QStringLiteral("error"), true},
                                                                             {QStringLiteral("detail"), QString()}}})
                        .value<QObject *>();
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->property("interactive").toBool());
    EXPECT_FALSE(scene.item("pillChevron")->isVisible());
    const int before = PopupTracker::instance()->openPopupCount();
    scene.click(scene.item("pillMessage"));
    spin(100ms);
    EXPECT_EQ(PopupTracker::instance()->openPopupCount(), before);
}

TEST(TopPillNotice, LongMessageShowsTwoLinesAndAnEllipsis)
{
    QmlScene scene(kNoticeScene);
    QObject *pill = scene
                        .call("showPlain", {QStringLiteral("one line of text that is rather long\nsecond line of the "
                                                           "message\nthird line that must not show")})
                        .value<QObject *>();
    ASSERT_NE(pill, nullptr);
    auto *message = scene.item("pillMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("lineCount").toInt(), 2);
    EXPECT_TRUE(message->property("truncated").toBool());
}

TEST(PopupTracker, NeverFallsBelowZero)
{
    PopupTracker &tracker = *PopupTracker::instance();
    const int before = tracker.openPopupCount();
    for (int i = 0; i < before + 2; ++i)
        tracker.popupClosed();
    EXPECT_EQ(tracker.openPopupCount(), 0);
    tracker.popupOpened();
    EXPECT_EQ(openPopupCount(), 1);
    tracker.popupClosed();
    EXPECT_EQ(openPopupCount(), 0);
}
