#include "host/engine/view_controller.h"
#include "host/linux/close_on_signal.h"

#include <QGuiApplication>
#include <QQuickView>

namespace {
constexpr QSize kWindowSize(1280, 720);
constexpr QPoint kWindowOrigin(10, 10);
} // namespace

// Opens the main window with the application library found at data/app.so beside the executable. Exits 0 when
// the window has been closed and 1 when the engine or the view cannot be created.
int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    tembrel::host::CloseOnSignal closeOnSignal;

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    auto controller =
        tembrel::host::ViewController::create(kWindowSize, tembrel::host::EngineProject::inDataFolder(arguments));
    if (!controller)
        return 1;

    QQuickView *view = controller->view();
    view->setTitle(QStringLiteral("Tembrel"));
    view->setPosition(kWindowOrigin);
    closeOnSignal.setWindow(view);
    controller->setNextFrameCallback([view] { view->show(); });
    controller->forceRedraw();
    return application.exec();
}
