#include "core/widgets/popup_tracker.h"
#include "qml_scene.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// `results` records every answer the dialog gives, "<none>" standing for no result.
const QByteArray kScene = R"(
import QtQuick
import Tembrel.Ui
Item {
    id: root
    width: 800; height: 600
    property var results: []
    property var dialog: null
    function open(initial) {
        dialog = Dialogs.showTextInputDialog(root, { title: "Alias", hint: "Name", initialValue: initial, maxLength: 40 },
            function(result) { results = results.concat([result === undefined ? "<none>" : result]) })
        return dialog
    }
}
)";

struct DialogScene
{
    QmlScene scene{kScene};
    QObject *dialog = nullptr;
    QQuickItem *field = nullptr;

    explicit DialogScene(const QString &initial = QString())
    {
        dialog = scene.call("open", {initial}).value<QObject *>();
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return;
        EXPECT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
        field = scene.item("inputField");
        EXPECT_NE(field, nullptr);
        EXPECT_TRUE(waitUntil([&] { return field && field->hasActiveFocus(); }));
    }
    QStringList results() const { return scene.property("results").toStringList(); }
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
