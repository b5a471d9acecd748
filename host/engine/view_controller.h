#pragma once

#include "host/engine/engine_project.h"
#include "host/engine/plugin_registrar.h"

#include <QLibrary>
#include <QSize>

#include <functional>
#include <map>
#include <memory>

class QQmlEngine;
class QQuickView;

namespace tembrel::host {

// Owns the engine and its view: loads the application library, runs its entry point and shows its root
// component in a view of the given size. The view starts hidden; the host shows it from the next-frame callback.
class ViewController
{
public:
    // Null when the library, its entry point or its root component cannot be loaded; the reason and
    // "Failed to create view controller." are written to standard error then.
    static std::unique_ptr<ViewController> create(QSize size, const EngineProject &project);
    ~ViewController();

    QQuickView *view() const { return m_view.get(); }
    QQmlEngine *engine() const;

    // Runs `callback` once, when the root scene is ready for its first frame, never inside this call. A hidden
    // Qt Quick window does not render, so "ready" is the loaded root once the bindings and items queued by its
    // loading have run: the window polishes it and swaps its first frame as soon as it is shown.
    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();

    // The registrar of a plug-in by its registration name; the same object for the same name.
    PluginRegistrar *registrarForPlugin(const QString &name);

private:
    ViewController() = default;

    QLibrary m_library;
    std::unique_ptr<QQuickView> m_view;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace tembrel::host
