/*
 * Opens the host's engine window over a fake application library and checks its life from creation
 * to closing. Each test builds a window from a project and a fake colour scheme, calls
 * openWindow(), and then follows viewController(), which is null before opening, after an accepted
 * close and after a failed start. Showing and teardown may happen in later event loop turns, so
 * the tests wait with a time limit. The fake library picks its root component from environment
 * variables, so a variable that steers it has to be set before openWindow().
 */
#include "app/app_entry.h"
#include "host/engine/plugin_registrar.h"
#include "host/linux/engine_window.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tembrel::FakeDesktopColorScheme;
using tembrel::host::EngineProject;
using tembrel::host::EngineWindow;
using tembrel::host::PluginRegistrar;

namespace {

const QPoint kOrigin(10, 10);
const QSize kSize(1280, 720);

// The engine window over the fake application library (test_fakes/app.so beside the test).
EngineProject fakeProject()
{
    return EngineProject{QStringLiteral("data/assets"), QStringLiteral("test_fakes/app.so"), {}};
}

} // namespace

// Run once as it stands and once with QT_SCALE_FACTOR=1.5: the window's geometry is the same in logical pixels,
// and only its backing store grows.
TEST(EngineWindow, StaysHiddenUntilTheFirstFrameThenShowsAtItsLogicalGeometry)
{
    // Declared before the window that is built with it, so it is destroyed after that window.
    FakeDesktopColorScheme colorScheme;
    EngineWindow window(fakeProject(), colorScheme);
    EXPECT_EQ(window.viewController(), nullptr) << "no engine before the creation step";
    ASSERT_TRUE(window.openWindow(QStringLiteral("Tembrel"), kOrigin, kSize));
    ASSERT_NE(window.viewController(), nullptr);
    auto *view = window.viewController()->view();
    ASSERT_EQ(window.window(), view) << "the view is the window";
    EXPECT_FALSE(view->isVisible()) << "hidden while the root has not been polished";
    EXPECT_EQ(view->title(), QStringLiteral("Tembrel"));
    EXPECT_FALSE(view->icon().isNull());
    // The count is exact: adding or dropping an icon size means changing this number too.
    EXPECT_EQ(view->icon().availableSizes().size(), 9);

    // Both listeners are connected before the event loop runs again, so the first frame cannot
    // slip past them.
    QSignalSpy frames(view, &QQuickWindow::frameSwapped);
    bool visibleAtFirstFrame = false;
    // The OR keeps a true result if more frames arrive before the wait below ends.
    QObject::connect(view, &QQuickWindow::frameSwapped, view,
                     [&] { visibleAtFirstFrame = visibleAtFirstFrame || view->isVisible(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, 10000));
    EXPECT_TRUE(visibleAtFirstFrame) << "the first frame is the shown window's";
    EXPECT_EQ(view->framePosition(), kOrigin);
    EXPECT_EQ(view->size(), kSize);
    EXPECT_EQ(view->rootObject()->size(), QSizeF(kSize));

    // Only the presence of the variable is looked at, so the scaled run has to use exactly 1.5.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? 1.5 : 1.0;
    EXPECT_DOUBLE_EQ(view->devicePixelRatio(), scale);
    const QImage frame = view->grabWindow();
    // With a scale of 1.5 the grabbed image must be 1920x1080, while view->size() above stays
    // 1280x720.
    EXPECT_EQ(frame.size(), kSize * scale);
}

TEST(EngineWindow, PublishesBothPluginChannelsOnTheEngine)
{
    FakeDesktopColorScheme colorScheme;
    EngineWindow window(fakeProject(), colorScheme);
    ASSERT_TRUE(window.openWindow(QStringLiteral("Tembrel"), kOrigin, kSize));
    QQmlEngine *engine = window.viewController()->engine();
    for (const char *name : {TEMBREL_DROP_PLUGIN_NAME, TEMBREL_PICKER_PLUGIN_NAME}) {
        // A property that was never set yields an invalid QVariant, whose value<QObject *>() is
        // null, so a missing channel fails the check below.
        QObject *channel =
            engine->property(PluginRegistrar::channelProperty(QString::fromLatin1(name))).value<QObject *>();
        EXPECT_NE(channel, nullptr) << name;
    }
    // Here the property name is joined from string literals at compile time instead of by
    // channelProperty(); both ways have to lead to the same property.
    QObject *drop = engine->property(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_DROP_PLUGIN_NAME).value<QObject *>();
    QObject *picker = engine->property(TEMBREL_PLUGIN_PROPERTY_PREFIX TEMBREL_PICKER_PLUGIN_NAME).value<QObject *>();
    // The lookups return -1 for an unknown signature. The strings must be in Qt's normalised form,
    // without spaces or parameter names, and changing a parameter type breaks the match.
    EXPECT_GE(drop->metaObject()->indexOfSignal("dropped(QStringList,QPointF)"), 0);
    EXPECT_GE(picker->metaObject()->indexOfMethod("open(int,QString,QStringList)"), 0);
    EXPECT_GE(picker->metaObject()->indexOfSignal("answered(quint64,QStringList)"), 0);
}

TEST(EngineWindow, ClosingTheWindowDropsTheEngine)
{
    FakeDesktopColorScheme colorScheme;
    EngineWindow window(fakeProject(), colorScheme);
    ASSERT_TRUE(window.openWindow(QStringLiteral("Tembrel"), kOrigin, kSize));
    // A QPointer turns null when its object is destroyed, so it can still be tested after the view
    // has gone.
    QPointer<QQuickView> view = window.viewController()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 10000));
    view->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewController() == nullptr; }, 5000));
    EXPECT_TRUE(view.isNull()) << "the view goes with the engine";
    EXPECT_EQ(window.window(), nullptr);
}

TEST(EngineWindow, ACloseTheApplicationRefusesKeepsTheWindowAndTheEngine)
{
    // The fake library reads this in its entry point, so it only has to be set while the window
    // opens. The result is kept in a variable and asserted after the unset, because a failing
    // ASSERT returns at once and would leave the setting behind for later tests in this process.
    qputenv("TEMBREL_FAKE_APP_REFUSE_CLOSE", "1");
    FakeDesktopColorScheme colorScheme;
    EngineWindow window(fakeProject(), colorScheme);
    const bool opened = window.openWindow(QStringLiteral("Tembrel"), kOrigin, kSize);
    qunsetenv("TEMBREL_FAKE_APP_REFUSE_CLOSE");
    ASSERT_TRUE(opened);
    QQuickView *view = window.viewController()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 10000));
    EXPECT_FALSE(view->close());
    // Leaves time for a teardown that is merely delayed to show itself before the checks that
    // nothing was torn down.
    QTest::qWait(100);
    EXPECT_NE(window.viewController(), nullptr);
    EXPECT_TRUE(view->isVisible());
}

TEST(EngineWindow, AnEngineThatCannotStartLeavesNoWindow)
{
    FakeDesktopColorScheme colorScheme;
    EngineWindow window(EngineProject{QStringLiteral("data/assets"), QStringLiteral("test_fakes/none.so"), {}},
                        colorScheme);
    testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT, so that a failure still reaches the call that ends the capture.
    EXPECT_FALSE(window.openWindow(QStringLiteral("Tembrel"), kOrigin, kSize));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Failed to create view controller.\n"), std::string::npos) << errors;
    EXPECT_EQ(window.viewController(), nullptr);
    EXPECT_EQ(window.window(), nullptr);
    // The list covers the whole process, so a window left over from an earlier test would fail
    // this as well.
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty()) << "nothing was ever shown";
}
