#include "host/engine/engine_project.h"
#include "host/linux/close_on_signal.h"
#include "host/linux/engine_arguments.h"
#include "host/linux/engine_window.h"
#include "platform/desktop/portal_color_scheme.h"

#include <QGuiApplication>

namespace {
constexpr QPoint kWindowOrigin(10, 10);
constexpr QSize kWindowSize(1280, 720);
} // namespace

// Opens the main window with the application library found at data/app.so beside the executable. Exits 0 when
// the window has been closed (a session end closes it too) and 1 when the window or the engine cannot be created.
int main(int argc, char *argv[])
{
    // The arguments are the application's, as they were given: Qt sees none of them, so one that looks like a Qt
    // option (-platform, -style, …) neither reconfigures nor stops the program.
    const QStringList arguments = tembrel::host::collectEngineArguments(argc, argv);
    int qtArgc = 1;

    // The application's support folder is named after these two.
    QGuiApplication::setOrganizationName(QStringLiteral("Tembrel"));
    QGuiApplication::setApplicationName(QStringLiteral("Tembrel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tembrel"));
    QGuiApplication application(qtArgc, argv);
    // The window's own closing ends the loop (below), after the engine has gone with it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    tembrel::host::CloseOnSignal closeOnSignal;
    tembrel::PortalColorScheme colorScheme;
    // The application library follows this reader rather than watching the desktop a second time.
    tembrel::publishColorScheme(colorScheme);

    tembrel::host::EngineWindow window(tembrel::host::EngineProject::inDataFolder(arguments), colorScheme);
    if (!window.openWindow(QStringLiteral("Tembrel"), kWindowOrigin, kWindowSize))
        return 1;
    window.setQuitWhenClosed(true);
    closeOnSignal.setWindow(window.window());
    return application.exec();
}
