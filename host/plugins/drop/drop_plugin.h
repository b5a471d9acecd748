#pragma once

#include <QObject>
#include <QPointF>
#include <QStringList>

class QDropEvent;
class QWindow;

namespace tembrel::host {

class PluginRegistrar;

// The drop receiver's channel: it watches the view for drags that carry URLs and reports them. A drop reports
// the local file path of every URL in drop order (an empty text for a URL that is not a local file) and the
// position in logical pixels of the window. Dropped things are never fetched or opened here, and a drop is taken
// as a copy, so a source that offers a move never deletes what it dragged. While nothing listens for drops (no
// screen shown takes them), drags are left to the window, which refuses them.
class DropReceiver : public QObject
{
    Q_OBJECT

public:
    explicit DropReceiver(QWindow &view);

Q_SIGNALS:
    void entered();
    void left();
    void dropped(const QStringList &paths, const QPointF &position);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool m_dragInside = false;
};

// Publishes a DropReceiver over the registrar's view.
void registerDropPlugin(PluginRegistrar &registrar);

} // namespace tembrel::host
