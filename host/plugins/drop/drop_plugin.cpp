#include "host/plugins/drop/drop_plugin.h"

#include "host/engine/plugin_registrar.h"

#include <QDropEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QQuickWindow>

namespace tembrel::host {

namespace {

// Only file URLs of this machine give a path: "file:///a" and "file://localhost/a"; a file URL that names
// another host gives none.
QString localPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    if (url.host().isEmpty())
        return url.toLocalFile();
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    QUrl withoutHost = url;
    withoutHost.setHost(QString());
    return withoutHost.toLocalFile();
}

// Accepts the drag or drop as a copy, or refuses it when the source does not allow one.
bool acceptAsCopy(QDropEvent &event)
{
    if (!(event.possibleActions() & Qt::CopyAction)) {
        event.ignore();
        return false;
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

} // namespace

DropReceiver::DropReceiver(QWindow &view)
{
    view.installEventFilter(this);
}

bool DropReceiver::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto &enter = static_cast<QDragEnterEvent &>(*event);
        if (enter.mimeData() == nullptr || !enter.mimeData()->hasUrls())
            return false; // not ours: Qt Quick may take it
        // No screen shown now takes drops from here: the drag is refused (unless Qt Quick takes it), so the
        // pointer never promises a drop that nothing would take.
        if (!isSignalConnected(QMetaMethod::fromSignal(&DropReceiver::dropped)))
            return false;
        if (acceptAsCopy(enter) && !m_dragInside) {
            m_dragInside = true;
            Q_EMIT entered();
        }
        return true;
    }
    case QEvent::DragMove:
        if (!m_dragInside)
            return false;
        acceptAsCopy(static_cast<QDragMoveEvent &>(*event));
        return true;
    case QEvent::DragLeave:
        if (!m_dragInside)
            return false;
        m_dragInside = false;
        Q_EMIT left();
        return true;
    case QEvent::Drop: {
        if (!m_dragInside)
            return false;
        m_dragInside = false;
        auto &drop = static_cast<QDropEvent &>(*event);
        if (!acceptAsCopy(drop)) {
            Q_EMIT left();
            return true;
        }
        QStringList paths;
        for (const QUrl &url : drop.mimeData()->urls())
            paths.append(localPath(url));
        Q_EMIT dropped(paths, drop.position());
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void registerDropPlugin(PluginRegistrar &registrar)
{
    registrar.publishChannel(std::make_unique<DropReceiver>(*registrar.view()));
}

} // namespace tembrel::host
