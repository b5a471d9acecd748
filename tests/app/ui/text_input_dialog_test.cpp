/*
 * Drives the text question dialog with real key presses and clicks and checks what the asking
 * coroutine gets back. Each test builds a DialogScene, which asks the question and waits until the
 * dialog is open and its field has the focus before the test acts. Answers land in a shared list
 * some time after the input, so the tests poll that list instead of reading it once.
 */
#include "core/widgets/notice_board.h"
#include "core/widgets/popup_tracker.h"
#include "notice_layer.h"
#include "platform/async/guard.h"
#include "qml_scene.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kScene = R"(
import QtQuick
Item { width: 800; height: 600 }
)";

// Records every answer as "<none>" for no result.
QCoro::Task<> record(QCoro::Task<std::optional<QString>> question, std::shared_ptr<QStringList> results)
{
    const std::optional<QString> answer = co_await std::move(question);
    // The coroutine shares ownership of the list, so an answer that comes after the scene is gone
    // still has a place to go.
    results->append(answer.value_or(QStringLiteral("<none>")));
}

// The text dialog of one question on a board that the notice layer draws.
struct DialogScene
{
    // The order of these members matters: the layer is built from the scene and the board, so both
    // must come first. Destruction runs in reverse, so the window goes before the board.
    NoticeBoard board;
    QmlScene scene{kScene};
    QQuickItem *layer = showNoticeLayer(scene.view(), board);
    std::shared_ptr<QStringList> answers = std::make_shared<QStringList>();
    QObject *dialog = nullptr;
    QQuickItem *field = nullptr;

    explicit DialogScene(const QString &initial = QString())
    {
        TextQuestion question;
        question.title = QStringLiteral("Alias");
        question.hint = QStringLiteral("Name");
        question.initialValue = initial;
        question.maxLength = 40;
        spawn(QStringLiteral("test"), record(board.ask(question), answers));
        // Looked up without a wait, so the dialog must exist by the time spawn returns.
        dialog = layer->findChild<QObject *>(QStringLiteral("textInputDialog"));
        EXPECT_NE(dialog, nullptr);
        // The ASSERT macros do not work in a constructor, so a missing dialog ends the setup by
        // hand before it is dereferenced.
        if (dialog == nullptr)
            return;
        EXPECT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
        field = scene.item("inputField");
        EXPECT_NE(field, nullptr);
        EXPECT_TRUE(waitUntil([&] { return field && field->hasActiveFocus(); }));
    }
    QStringList results() const { return *answers; }
    void clickNamed(const char *name) { scene.click(scene.item(name)); }
};

} // namespace

TEST(TextInputDialog, EnterYieldsTheTrimmedText)
{
    const int before = openPopupCount();
    DialogScene d;
    EXPECT_EQ(openPopupCount(), before + 1);
    for (const char key : std::string("  abc  "))
        QTest::keyClick(&d.scene.view(), key);
    QTest::keyClick(&d.scene.view(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d.results() == QStringList{QStringLiteral("abc")}; }));
    ASSERT_TRUE(waitUntil([&] { return openPopupCount() == before; }));
}

TEST(TextInputDialog, EmptyConfirmYieldsEmptyTextAndCancelYieldsNothing)
{
    {
        DialogScene d;
        d.clickNamed("confirmButton");
        ASSERT_TRUE(waitUntil([&] { return d.results() == QStringList{QString()}; }));
    }
    {
        DialogScene d(QStringLiteral("kept"));
        d.clickNamed("cancelButton");
        ASSERT_TRUE(waitUntil([&] { return d.results() == QStringList{QStringLiteral("<none>")}; }));
    }
}

TEST(TextInputDialog, TappingOutsideYieldsNothing)
{
    DialogScene d(QStringLiteral("Laptop"));
    d.scene.click(QPointF(5, 5));
    ASSERT_TRUE(waitUntil([&] { return d.results() == QStringList{QStringLiteral("<none>")}; }));
}

TEST(TextInputDialog, ClosesOnlyOnce)
{
    DialogScene d(QStringLiteral(" Pixel "));
    QTest::keyClick(&d.scene.view(), Qt::Key_Return);
    QMetaObject::invokeMethod(d.dialog, "confirm");
    QMetaObject::invokeMethod(d.dialog, "cancel");
    // Waits a fixed time on purpose: polling would stop at the first match and miss a second
    // answer that comes later.
    spin(300ms);
    EXPECT_EQ(d.results(), QStringList{QStringLiteral("Pixel")});
}

TEST(TextInputDialog, InitialTextSelectedOrCaretAtEnd)
{
    {
        DialogScene d(QStringLiteral("Desk"));
        EXPECT_EQ(d.field->property("cursorPosition").toInt(), 4);
        EXPECT_TRUE(d.field->property("selectedText").toString().isEmpty());
    }
}
