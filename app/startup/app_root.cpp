/*
 * Ties the provider container's life to the event loop: the constructor builds it at once but only
 * queues the start, and aboutToQuit takes it down. Each handler checks for a missing or disposed
 * container before using it, since queued calls and state changes can still arrive while the
 * shutdown processes events. The clipboard subscription made at the start is cancelled before the
 * disposal begins.
 */
#include "startup/app_root.h"

#include "startup/app_start.h"

#include "core/engine/discovery_providers.h"
#include "core/routing/router_provider.h"
#include "platform/async/guard.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("main");

std::vector<ProviderOverride> appOverrides(const EngineSetup &setup, std::vector<RouteEntry> routes)
{
    std::vector<ProviderOverride> overrides = engineOverrides(setup);
    overrides.push_back(routesProvider.overrideWithValue(std::move(routes)));
    return overrides;
}

// Nothing awaits this in shutDown, which may return first, so it holds none of that method's
// locals directly: the flag is shared, and the QPointer turns null once the loop is gone.
QCoro::Task<> disposeAll(ProviderContainer *container, std::shared_ptr<bool> done, QPointer<QEventLoop> waiting)
{
    co_await container->dispose();
    *done = true;
    if (waiting)
        waiting->quit();
}

} // namespace

AppRoot::AppRoot(EngineSetup setup, std::vector<RouteEntry> routes, QObject *parent)
    : QObject(parent), m_container(std::make_unique<ProviderContainer>(appOverrides(setup, std::move(routes))))
{
    // Right after the first turn, as the screens' first build would be done by then.
    QMetaObject::invokeMethod(this, guarded(kArea, [this] { startUp(); }), Qt::QueuedConnection);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                guarded(kArea, [this](Qt::ApplicationState state) { onApplicationStateChanged(state); }));
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { guard(kArea, [this] { shutDown(); }); });
}

// Defined here because the header only forward-declares ProviderContainer, and unique_ptr needs
// the full type to delete it.
AppRoot::~AppRoot() = default;

void AppRoot::startUp()
{
    if (!m_container || m_container->isDisposed())
        return;
    const std::shared_ptr<TransferService> service = startApplication(*m_container);
    m_clipboard = service->clipboardReceived().subscribe(this, [this](const QString &text) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
        Q_EMIT textCopied();
    });
}

// With the states active, inactive, active, the first only sets m_wasActive, the second is dropped
// and the third reaches onAppResumed.
void AppRoot::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // The first activation is the start itself, not a return to the application.
    if (!std::exchange(m_wasActive, true))
        return;
    if (!m_container || m_container->isDisposed() || !m_container->exists(discoveryServiceProvider))
        return;
    m_container->read(discoveryServiceProvider)->onAppResumed();
}

void AppRoot::shutDown()
{
    if (!m_container || m_container->isDisposed())
        return;
    logLine(kArea, QStringLiteral("stopping services"));
    m_clipboard.cancel();
    QEventLoop loop;
    auto done = std::make_shared<bool>(false);
    spawn(kArea, disposeAll(m_container.get(), done, QPointer<QEventLoop>(&loop)));
    // A QCoro task runs at once up to its first real wait, so the disposal may be done already.
    // Its quit would then have come before exec, and the loop would wait out the whole limit.
    if (!*done) {
        QTimer::singleShot(kShutdownLimit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!*done) {
        // The container stays, so the disposal still running never finds it gone.
        logLine(kArea, QStringLiteral("services did not stop within %1 s").arg(kShutdownLimit.count()));
        return;
    }
    m_container.reset();
    // What the services cut short (scan probes, waits) resumes in later turns: give it those before the exit.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    logLine(kArea, QStringLiteral("services stopped"));
}

} // namespace tembrel
