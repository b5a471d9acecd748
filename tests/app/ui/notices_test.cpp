/*
 * Exercises the notice board and the QML layer that draws it, from a call on the board to the item
 * on screen. The layer tests post to the board of a NoticeScene and read the outcome from the
 * layer's properties or from items found by object name. The board tests run without a layer and
 * switch the presented state by hand. Timing is real, with notices cut to fractions of a second so
 * that each wait lands clearly on one side of a deadline. The popup count belongs to the whole
 * process, so tests measure from its current value.
 */
#include "core/widgets/notice_board.h"
#include "core/widgets/popup_tracker.h"
#include "notice_layer.h"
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

const QByteArray kScene = R"(
import QtQuick
Item { width: 800; height: 600 }
)";

// A window with the notice layer over a board whose pills last 400 ms.
struct NoticeScene
{
    // The order of the members matters: the layer needs both the board and the view, and
    // destruction runs backwards, so the view takes its layer down while the board still exists.
    NoticeBoard board{NoticeBoard::Durations{400ms, 400ms}};
    QmlScene scene{kScene};
    QQuickItem *layer = showNoticeLayer(scene.view(), board);

    // Asked anew each time, because a new notice brings a new pill object; null when no pill is
    // shown.
    QObject *currentPill() const { return layer->property("shownPill").value<QObject *>(); }
};

} // namespace

TEST(NoticeLayer, SecondNoticeReplacesTheFirstAndLastsItsOwnDuration)
{
    NoticeScene s;
    s.board.showPill(QStringLiteral("first"));
    // A QPointer turns null when its object is destroyed, so the pill can still be asked about
    // after its removal, where a raw pointer would dangle.
    QPointer<QObject> first = s.currentPill();
    ASSERT_TRUE(first);
    // Counted from the first pill, the second appears at 250 ms, is checked at 500, is due to go
    // at 650 and is checked again at 750.
    spin(250ms);
    s.board.showPill(QStringLiteral("second"));
    QPointer<QObject> second = s.currentPill();
    // Carries out pending deferred deletions now; until then a removed pill could still exist and
    // the QPointer would not be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the first pill is removed at once";
    ASSERT_TRUE(second);

    spin(250ms); // past the first pill's 400 ms: its timer must not remove the second
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->property("visible").toBool());
    EXPECT_EQ(s.currentPill(), second.data());

    spin(250ms); // past the second pill's own 400 ms
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_EQ(s.currentPill(), nullptr);
    EXPECT_TRUE(s.board.pill().isEmpty());
}

TEST(NoticeBoard, ABriefSnackBarLastsItsOwnShorterTime)
{
    // The third duration is the brief one. A wait of 200 ms is past its 100 ms but short of the
    // usual 400, so the same wait finds the brief bar gone and the usual one still there.
    NoticeBoard board{NoticeBoard::Durations{400ms, 400ms, 100ms}};
    // Stands in for a layer, since a board that is not presented keeps no notice.
    board.setPresented(true);
    board.showBriefSnackBar(QStringLiteral("brief"));
    EXPECT_EQ(board.snackBar().value(QStringLiteral("message")).toString(), QStringLiteral("brief"));
    spin(200ms);
    EXPECT_TRUE(board.snackBar().isEmpty());
    board.showSnackBar(QStringLiteral("usual"));
    spin(200ms);
    EXPECT_EQ(board.snackBar().value(QStringLiteral("message")).toString(), QStringLiteral("usual"));
    // The board above has its own times, so the default is checked separately.
    EXPECT_EQ(NoticeBoard::kBriefSnackBarDuration, 2000ms);
}

TEST(NoticeLayer, ErrorWithDetailOpensTheDialogWhichCopiesTheDetail)
{
    NoticeScene s;
    const QString detail = QStringLiteral("SocketError: connection refused\n  at upload (transfer_client.cpp:812)");
    s.board.showPill(QStringLiteral("Send failed"), false, true, detail);
    QObject *pill = s.currentPill();
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->property("interactive").toBool());
    auto *chevron = s.scene.item("pillChevron");
    ASSERT_NE(chevron, nullptr);
    EXPECT_TRUE(chevron->isVisible());

    const int before = PopupTracker::instance()->openPopupCount();
    s.scene.click(chevron);
    QQuickItem *copy = nullptr;
    // Looks the button up on each try, since the dialog's content may not exist yet, and keeps the
    // last result in copy for the steps below.
    ASSERT_TRUE(waitUntil([&] { return (copy = s.scene.item("copyButton")) && copy->isVisible(); }));
    EXPECT_EQ(PopupTracker::instance()->openPopupCount(), before + 1);
    auto *log = s.scene.item("errorLog");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->property("text").toString(), detail);
    EXPECT_NEAR(linePitch(log), 1.5 * 11.5, 0.01) << "lines 1.5 times the 11.5-point size apart";
    // Converts points to pixels at the screen's own density, so the check does not depend on the
    // machine: at 96 dots per inch, 8.625 points give 8.625 * 96 / 72 = 11.5 pixels.
    const qreal pixels = log->property("font").value<QFont>().pointSizeF() *
                         QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72;
    EXPECT_NEAR(pixels, 11.5, 0.01);

    // isVisible() is already true at partial opacity, so the click waits until the button has
    // faded in.
    ASSERT_TRUE(waitUntil([&] { return copy->property("opacity").toReal() == 1.0; }));
    s.scene.click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), detail);
    QObject *copied = s.currentPill();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->property("message").toString(), QStringLiteral("Copiado al portapapeles"));
    EXPECT_TRUE(copied->property("success").toBool());
    EXPECT_EQ(PopupTracker::instance()->openPopupCount(), before + 1) << "the dialog stays open";

    s.scene.click(s.scene.item("closeButton"));
    // The dialog may take a while to close, so the count is waited for and not read at once.
    ASSERT_TRUE(waitUntil([&] { return PopupTracker::instance()->openPopupCount() == before; }));
}

TEST(NoticeLayer, ErrorWithoutDetailIsNotInteractive)
{
    NoticeScene s;
    s.board.showPill(QStringLiteral("Failed"), false, true, QString());
    QObject *pill = s.currentPill();
    ASSERT_NE(pill, nullptr);
    EXPECT_FALSE(pill->property("interactive").toBool());
    EXPECT_FALSE(s.scene.item("pillChevron")->isVisible());
    const int before = PopupTracker::instance()->openPopupCount();
    s.scene.click(s.scene.item("pillMessage"));
    // Gives a dialog time to open, so that an unchanged count means none did.
    spin(100ms);
    EXPECT_EQ(PopupTracker::instance()->openPopupCount(), before);
}

TEST(NoticeLayer, LongMessageShowsTwoLinesAndAnEllipsis)
{
    NoticeScene s;
    s.board.showPill(QStringLiteral("one line of text that is rather long\nsecond line of the "
                                    "message\nthird line that must not show"));
    ASSERT_NE(s.currentPill(), nullptr);
    auto *message = s.scene.item("pillMessage");
    ASSERT_NE(message, nullptr);
    // Two line breaks make at least three lines, so a count of 2 together with truncated shows
    // that the rest was cut off.
    EXPECT_EQ(message->property("lineCount").toInt(), 2);
    EXPECT_TRUE(message->property("truncated").toBool());
}

// The pill keeps clear of the bar of the screen that tells it, and the snack bar stands where the layer says.
TEST(NoticeLayer, PillsAndSnackBarsStandWhereTheyAreTold)
{
    NoticeScene s;
    s.board.show({QStringLiteral("below nothing"), Notice::Kind::neutral, {}, {}});
    ASSERT_NE(s.currentPill(), nullptr);
    EXPECT_EQ(s.currentPill()->property("safeTop").toReal(), 0);

    // Set before the bar is shown, which must then take the gap over from the layer.
    s.layer->setProperty("snackBarBottomGap", 96);
    s.board.showSnackBar(QStringLiteral("above the tabs"));
    QObject *bar = s.layer->property("shownSnackBar").value<QObject *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("bottomGap").toReal(), 96);
    EXPECT_EQ(bar->property("message").toString(), QStringLiteral("above the tabs"));
    EXPECT_EQ(s.currentPill()->property("message").toString(), QStringLiteral("below nothing"))
        << "a snack bar leaves the pill alone";
}

// While no layer draws the board nothing is kept, and a question is answered with none at once; a layer that
// goes answers the questions still open.
TEST(NoticeBoard, WithoutALayerNothingIsShownAndQuestionsGetNone)
{
    NoticeBoard board;
    board.showPill(QStringLiteral("nobody sees this"));
    board.showSnackBar(QStringLiteral("nor this"));
    EXPECT_TRUE(board.pill().isEmpty());
    EXPECT_TRUE(board.snackBar().isEmpty());
    EXPECT_EQ(runTask(board.ask(TextQuestion{})), std::nullopt);

    board.setPresented(true);
    // The question is asked while the board is presented and the task is kept without being waited
    // for, so that the board loses its layer with the question open. runTask then collects the
    // answer; the task is moved in because it cannot be copied.
    QCoro::Task<std::optional<QString>> open = board.ask(TextQuestion{});
    board.setPresented(false);
    EXPECT_EQ(runTask(std::move(open)), std::nullopt);
}

TEST(PopupTracker, NeverFallsBelowZero)
{
    PopupTracker &tracker = *PopupTracker::instance();
    const int before = tracker.openPopupCount();
    // Closes two popups more than are open: 2 calls from 0, 5 calls from 3. Without a floor the
    // count would end at -2, and the popupOpened below would give -1 where 1 is expected.
    for (int i = 0; i < before + 2; ++i)
        tracker.popupClosed();
    EXPECT_EQ(tracker.openPopupCount(), 0);
    tracker.popupOpened();
    EXPECT_EQ(openPopupCount(), 1);
    tracker.popupClosed();
    EXPECT_EQ(openPopupCount(), 0);
}
