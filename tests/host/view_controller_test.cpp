/*
 * Drives ViewController against a real Qt window: loading an application, counting first-frame
 * callbacks, handing out registrars and failing on a missing library. A global test environment,
 * registered during static initialisation, enters a network namespace and points HOME at a
 * temporary folder before the first test creates a controller. That state is shared by the tests
 * here, while each test creates a controller of its own.
 */
#include "host/engine/view_controller.h"
#include "tests/support/netns/netns_lab.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using tembrel::host::EngineProject;
using tembrel::host::ViewController;

namespace {

// The application starts its services with the engine: they keep their files in a temporary HOME and bind their
// ports in a network namespace of their own (the tests skip without one).
class PrivateEngineEnvironment : public testing::Environment
{
public:
    // The namespace comes first: when the lab cannot be created, SetUp returns at the skip and
    // leaves the process environment as it was.
    void SetUp() override
    {
        QString skipReason;
        m_lab = tembrel::test::NetnsLab::create({QStringLiteral("engine")}, &skipReason);
        if (!m_lab)
            GTEST_SKIP() << skipReason.toStdString();
        // The scope needs the lab's namespace, which exists only from here on, hence the optional
        // member filled in late.
        m_inLab.emplace(m_lab->netns(QStringLiteral("engine")));
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    // Members are destroyed in reverse order, so the scope ends before the lab it came from and
    // the folder is removed last.
    QTemporaryDir m_home;
    std::unique_ptr<tembrel::test::NetnsLab> m_lab;
    std::optional<tembrel::test::NetnsScope> m_inLab;
};

// GoogleTest takes ownership of the environment, so the pointer is not deleted here.
[[maybe_unused]] const auto *const kEnvironment = testing::AddGlobalTestEnvironment(new PrivateEngineEnvironment);

} // namespace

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
    // Asks for a frame although the window is still hidden; the callback then shows the window.
    controller->forceRedraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    // Lets the shown window go on handling events, so a callback that stayed registered would have
    // time to raise the count to 2.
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

    auto channel = std::make_unique<QObject>();
    // The raw pointer is taken before the move, which leaves the unique_ptr empty; the property
    // must later hold this same object.
    QObject *published = channel.get();
    drop->publishChannel(std::move(channel));
    EXPECT_EQ(controller->engine()
                  ->property(tembrel::host::PluginRegistrar::channelProperty(drop->name()))
                  .value<QObject *>(),
              published);
}

TEST(ViewController, MissingLibraryFailsWithTheMessage)
{
    // Capturing starts before create, since the message is written during that call, and ends
    // before the expectations so that their own output is not swallowed.
    testing::internal::CaptureStderr();
    auto controller = ViewController::create(
        QSize(400, 300), EngineProject{QStringLiteral("data/assets"), QStringLiteral("data/none.so"), {}});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(controller);
    EXPECT_NE(errors.find("Failed to create view controller.\n"), std::string::npos) << errors;
}
