/*
 * Builds a popup from a QML file name and hangs it below the content item of the caller's window.
 * It looks for the host, then an engine, then a component kept between calls in the caller's cache
 * pointer; without one of them the result is null, with a log line for the last two.
 */
#include "core/widgets/popup_factory.h"

#include "platform/log/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tembrel {

QQuickItem *popupHostFor(QQuickItem *context)
{
    return context != nullptr && context->window() != nullptr ? context->window()->contentItem() : nullptr;
}

QObject *createPopup(QQmlComponent *&cache, QQuickItem *context, const QObject *engineOwner, const QString &file,
                     const QVariantMap &properties)
{
    QQuickItem *host = popupHostFor(context);
    if (host == nullptr)
        return nullptr;
    QQmlEngine *engine = qmlEngine(context);
    if (engine == nullptr)
        engine = qmlEngine(engineOwner);
    if (engine == nullptr) {
        logLine(QStringLiteral("widgets"), QStringLiteral("no QML engine to show %1 in").arg(file));
        return nullptr;
    }
    // A component belongs to one engine, so a context from another engine replaces the cached one.
    // The cache also holds a single file's component: each file needs its own pointer.
    if (cache == nullptr || cache->engine() != engine) {
        delete cache;
        cache = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Ui/") + file), engine);
    }
    if (!cache->isReady()) {
        logLine(QStringLiteral("widgets"), QStringLiteral("%1: %2").arg(file, cache->errorString()));
        return nullptr;
    }
    // The parent is set before the bindings run, so the popup finds its window's overlay.
    QObject *popup = cache->beginCreate(engine->rootContext());
    popup->setParent(host);
    for (auto it = properties.begin(); it != properties.end(); ++it)
        popup->setProperty(it.key().toUtf8().constData(), it.value());
    cache->completeCreate();
    return popup;
}

} // namespace tembrel
