// Start of the application as the host runs it, offscreen: from the process's start to the first frame, then the
// peak memory after a few seconds at rest. Runs in a network namespace of its own (only a down loopback), so the
// application's discovery and server touch no real network, with a HOME and temporary folder of its own.
#include "bench/support/peak_rss.h"
#include "host/engine/view_controller.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <sched.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::seconds kRest{5};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (unshare(CLONE_NEWNET) != 0) {
        std::fputs("app_start: skipped, it needs a network namespace of its own (run as root)\n", stderr);
        return 0;
    }
    QTemporaryDir home(QStringLiteral("/tmp/tembrel-bench-home-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("TMPDIR", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");

    QGuiApplication application(argc, argv);
    auto controller =
        tembrel::host::ViewController::create(QSize(1280, 720), tembrel::host::EngineProject::inDataFolder({}));
    if (!controller)
        return 1;
    QQuickView *view = controller->view();
    QObject::connect(
        view, &QQuickWindow::frameSwapped, &application,
        [&] {
            std::printf("app_start_to_first_frame: %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(kRest, &application, [] {
                std::printf("app_peak_rss_at_rest: %lld KiB\n", static_cast<long long>(tembrel::bench::peakRssKib()));
                QCoreApplication::quit();
            });
        },
        Qt::SingleShotConnection);
    controller->setNextFrameCallback([view] { view->show(); });
    return application.exec();
}
