#include "host/engine/win32/app_view.h"

#include "app/app_entry.h"
#include "host/engine/win32/posted_events_pump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qfontdatabase_p.h>

namespace tembrel::host {

namespace {

// The folder this library was loaded from ("data" beside the host): Qt's plug-ins and QML modules are there.
QString libraryFolder()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&libraryFolder), &self);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return QFileInfo(QString::fromStdWString(path)).absolutePath();
}

} // namespace

bool startQtEngine()
{
    if (QCoreApplication::instance() != nullptr)
        return true;
    // Qt keeps argc and argv for the life of the application. It gets the program's name only: the arguments are
    // the application's, and one that looks like a Qt option (-platform, -style, …) is not Qt's.
    static char name[] = "tembrel";
    static char *arguments[] = {name, nullptr};
    static int count = 1;

    const QString folder = libraryFolder();
    QCoreApplication::setLibraryPaths({folder + QStringLiteral("/plugins")});
    new QGuiApplication(count, arguments); // lives as long as the process
    deliverPostedEventsOnWakeUp();
    // Makes Qt's own message windows, which the host's loop then serves (timers, posted events, sockets).
    QCoreApplication::processEvents();
    return true;
}

void stopQtEngine()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    // The host's loop has driven Qt so far, and Qt says aboutToQuit only as a loop of its own ends: one loop,
    // ended as soon as it has started.
    QTimer::singleShot(0, application, &QCoreApplication::quit);
    QCoreApplication::exec();
}

std::unique_ptr<AppView> AppView::create(HWND parent, int width, int height, const QString &rootComponent,
                                         const TembrelViewHost &host)
{
    std::unique_ptr<AppView> view(new AppView(host));
    view->m_parent.reset(QWindow::fromWinId(WId(parent)));
    view->m_view = std::make_unique<QQuickView>();
    view->m_view->engine()->addImportPath(libraryFolder() + QStringLiteral("/qml"));
    // Compiled-in QML modules live below qrc:/qt/qml.
    view->m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->m_view->setParent(view->m_parent.get());
    view->m_view->setSource(QUrl(rootComponent));
    if (view->m_view->status() != QQuickView::Ready || view->m_view->rootObject() == nullptr) {
        QString reason = QStringLiteral("the root component did not load:");
        for (const QQmlError &error : view->m_view->errors())
            reason += QLatin1Char('\n') + error.toString();
        view->m_host.viewFailed(reason);
        return nullptr;
    }
    view->m_view->show();
    view->resize(width, height);

    AppView *self = view.get();
    // The host's window is hidden until the first frame, and a hidden window is never drawn: the first frame is
    // "ready" once the root has loaded and what its loading queued has run; later ones when they were swapped.
    QTimer::singleShot(0, self->m_view.get(), [self] { self->m_host.frameReady(); });
    QObject::connect(
        self->m_view.get(), &QQuickWindow::frameSwapped, self->m_view.get(), [self] { self->m_host.frameReady(); },
        Qt::QueuedConnection);
    return view;
}

AppView::AppView(const TembrelViewHost &host) : m_host(host)
{
}

AppView::~AppView()
{
    m_registrars.clear(); // channels go while the engine and the view exist
    m_view.reset();
    m_parent.reset(); // a foreign window's native window stays: it is the host's
}

void AppView::resize(int width, int height)
{
    SetWindowPos(HWND(m_view->winId()), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void AppView::redraw()
{
    m_view->update();
}

void AppView::reloadFonts()
{
    // Qt 6.4's Windows platform plug-in does not follow WM_FONTCHANGE itself: its font database is emptied here
    // and filled again on the next lookup (the application's own faces stay registered).
    QFontDatabasePrivate::ensureFontDatabase()->invalidate();
    m_view->update();
}

void AppView::registerPlugin(const QString &name)
{
    auto &registrar = m_registrars[name];
    if (!registrar)
        registrar = std::make_unique<PluginRegistrar>(name, m_view->engine(), m_view.get());
    // Qt makes the first child of a foreign window an OLE drop target of its own: drags over the view reach Qt
    // Quick and the drop receiver's channel, which watches the view, as they do on Linux.
    if (name == QLatin1String(TEMBREL_DROP_PLUGIN_NAME))
        registrar->publishChannel(std::make_unique<DropChannel>(m_view.get()));
    else if (name == QLatin1String(TEMBREL_PICKER_PLUGIN_NAME))
        registrar->publishChannel(std::make_unique<PickerChannel>(m_host, name));
}

void AppView::deliverPluginEvent(const QString &plugin, const std::string &name, const QStringList &values)
{
    const auto found = m_registrars.find(plugin);
    if (found == m_registrars.end())
        return;
    if (auto *drop = qobject_cast<DropChannel *>(found->second->channel()))
        drop->deliver(name, values);
}

} // namespace tembrel::host
