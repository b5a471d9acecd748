#pragma once

#include "host/engine/plugin_registrar.h"
#include "host/engine/win32/host_channels.h"

#include <QString>
#include <QStringList>

#include <windows.h>

#include <map>
#include <memory>
#include <string>

class QQuickView;
class QWindow;

namespace tembrel::host {

// The engine's view on Windows: the root component in a Qt Quick window that is a native child of the host's
// view window. Qt's own windows take their messages from the host's message loop, so the host drives Qt.
class AppView
{
public:
    // Null when the root component does not load; the host is told why then.
    static std::unique_ptr<AppView> create(HWND parent, int width, int height, const QString &rootComponent,
                                           const TembrelViewHost &host);
    ~AppView();
    AppView(const AppView &) = delete;
    AppView &operator=(const AppView &) = delete;

    // Physical pixels: the host sizes its view in those, and Qt follows the native size.
    void resize(int width, int height);
    void redraw();
    void reloadFonts();
    void registerPlugin(const QString &name);
    void deliverPluginEvent(const QString &plugin, const std::string &name, const QStringList &values);

private:
    explicit AppView(const TembrelViewHost &host);

    ViewHostLink m_host;
    std::unique_ptr<QWindow> m_parent; // the host's view window, as Qt sees a foreign window
    std::unique_ptr<QQuickView> m_view;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
};

// Creates the Qt application (once per process) with the plug-ins and QML modules of the folder the library
// was loaded from.
bool startQtEngine();
// Lets the application stop as Qt's own loop ending would let it (QCoreApplication::aboutToQuit).
void stopQtEngine();

} // namespace tembrel::host
