#include "host/engine/view_controller.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using tembrel::host::EngineProject;
using tembrel::host::ViewController;

TEST(ViewController, LoadsTheApplicationHiddenAndCallsBackOnceForTheFirstFrame)
{
    auto controller = ViewController::create(QSize(1280, 720), EngineProject::inDataFolder({QStringLiteral("--x")}));
    ASSERT_TRUE(controller);
    QQuickView *view = controller->view();
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(view->size(), QSize(1280, 720));
    EXPECT_EQ(view->rootObject()->width(), 1280);
    EXPECT_FALSE(view->isVisible()) << "hidden until the first frame";

    int calls = 0;
    controller->setNextFrameCallback([&] {
        ++calls;
        view->show();
    });
    EXPECT_EQ(calls, 0) << "never inside the call that sets it";
    controller->forceRedraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);

    view->close();
    EXPECT_FALSE(view->isVisible());
}

TEST(ViewController, HandsOutOneRegistrarPerName)
{
    auto controller = ViewController::create(QSize(400, 300), EngineProject::inDataFolder({}));
    ASSERT_TRUE(controller);
    auto *drop = controller->registrarForPlugin(QStringLiteral("drop_target"));
    EXPECT_EQ(controller->registrarForPlugin(QStringLiteral("drop_target")), drop);
    auto *picker = controller->registrarForPlugin(QStringLiteral("file_picker"));
    EXPECT_NE(picker, drop);
    EXPECT_EQ(drop->engine(), controller->engine());
    EXPECT_EQ(drop->view(), controller->view());

    QObject channel;
    drop->publishChannel(&channel);
    EXPECT_EQ(controller->engine()
                  ->property(tembrel::host::PluginRegistrar::channelProperty(drop->name()))
                  .value<QObject *>(),
              &channel);
}

TEST(ViewController, MissingLibraryFailsWithTheMessage)
{
    testing::internal::CaptureStderr();
    auto controller = ViewController::create(
        QSize(400, 300), EngineProject{QStringLiteral("data/assets"), QStringLiteral("data/none.so"), {}});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(controller);
    EXPECT_NE(errors.find("Failed to create view controller.\n"), std::string::npos) << errors;
}
