#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

// Every test runs with a Qt application object so that sockets, timers and coroutines have an event loop.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // Coroutines that the last test's objects cut short on their way out resume in later turns: a few more turns
    // let them end, so the leak check at exit finds only what nothing would ever free.
    QElapsedTimer draining;
    draining.start();
    while (draining.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return failed;
}
