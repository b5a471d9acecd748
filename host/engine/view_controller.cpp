/*
 * Brings up the application in this process: `create` loads the library and prepares the view,
 * then the entry point takes the asset folder and arguments and returns the URL of the root
 * component for the view to load. A step that fails reports its reason and returns null, which
 * also destroys the half-built controller. Registrars are made later, on request, and borrow the
 * view and its engine.
 */
#include "host/engine/view_controller.h"

#include "app/app_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace tembrel::host {

namespace {

void reportFailure(const QString &reason)
{
    const QByteArray line = reason.toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
}

// Anchors the path to the executable's folder, not the working directory: with the executable in
// /opt/t, data/app.so becomes /opt/t/data/app.so.
QString besideExecutable(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

} // namespace

std::unique_ptr<ViewController> ViewController::create(QSize size, const EngineProject &project)
{
    std::unique_ptr<ViewController> controller(new ViewController);
    controller->m_library.setFileName(besideExecutable(project.applicationLibrary));
    if (!controller->m_library.load()) {
        reportFailure(
            QStringLiteral("Cannot load the application library: %1").arg(controller->m_library.errorString()));
        return nullptr;
    }
    const auto entry = reinterpret_cast<TembrelAppEntry>(controller->m_library.resolve(TEMBREL_APP_ENTRY_NAME));
    if (entry == nullptr) {
        reportFailure(
            QStringLiteral("The application library has no entry point: %1").arg(controller->m_library.errorString()));
        return nullptr;
    }

    controller->m_view = std::make_unique<QQuickView>();
    // Compiled-in QML modules live below qrc:/qt/qml, which this Qt does not search by default.
    controller->m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    controller->m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    controller->m_view->resize(size);

    const QByteArray assetFolder = besideExecutable(project.assetFolder).toUtf8();
    std::vector<QByteArray> arguments;
    for (const QString &argument : project.arguments)
        arguments.push_back(argument.toUtf8());
    // `argv` borrows the bytes held in `arguments`, which must stay alive until `entry` returns.
    std::vector<const char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    // The closing null is not counted: two arguments give a count of 2 and three pointers.
    argv.push_back(nullptr);
    const char *root = entry(assetFolder.constData(), static_cast<int>(arguments.size()), argv.data());
    if (root == nullptr) {
        reportFailure(QStringLiteral("The application did not start."));
        return nullptr;
    }

    controller->m_view->setSource(QUrl(QString::fromUtf8(root)));
    // The status is read once, straight after `setSource`, so a root still loading counts as a
    // failure too.
    if (controller->m_view->status() != QQuickView::Ready || controller->m_view->rootObject() == nullptr) {
        QString reason = QStringLiteral("The root component did not load:");
        for (const QQmlError &error : controller->m_view->errors())
            reason += QLatin1Char('\n') + error.toString();
        reportFailure(reason);
        return nullptr;
    }
    return controller;
}

ViewController::~ViewController()
{
    // Registrar destructors clear properties on the engine, so they must run before the view goes.
    m_registrars.clear();
    m_view.reset(); // the view owns the engine; both go before the library's objects could be needed again
}

QQmlEngine *ViewController::engine() const
{
    return m_view->engine();
}

// The view is the timer's context: if it is destroyed first, the callback is dropped.
void ViewController::setNextFrameCallback(std::function<void()> callback)
{
    // Queued: what the root's loading queued runs before the window is asked to show.
    QTimer::singleShot(0, m_view.get(), std::move(callback));
}

void ViewController::forceRedraw()
{
    m_view->update();
}

PluginRegistrar *ViewController::registrarForPlugin(const QString &name)
{
    // A new name gets an empty slot here, filled just below; the map keeps ownership.
    auto &registrar = m_registrars[name];
    if (!registrar)
        registrar = std::make_unique<PluginRegistrar>(name, engine(), m_view.get());
    return registrar.get();
}

} // namespace tembrel::host
