#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>

namespace tembrel {

// One drop onto the window: the local paths in drop order (empty for an item that is no local file) and where it
// landed, in logical pixels of the window.
struct DroppedItems
{
    QStringList paths;
    QPointF position;
};

// The host's drop receiver, found on the engine by its registration name, with its events as signals of this
// object: a page connects to them with itself as the context, so it is never called once it is gone. Without a
// registered drop receiver nothing is ever emitted.
class NativeDropReceiver : public QObject
{
    Q_OBJECT

public:
    NativeDropReceiver(QObject *channel, QObject *parent = nullptr);
    static NativeDropReceiver *onEngine(const QObject *engine, QObject *parent);

    bool isAvailable() const { return !m_channel.isNull(); }

    // The next drop, as an awaitable.
    QCoro::Task<DroppedItems> nextDrop();

Q_SIGNALS:
    void dragEntered();
    void dragLeft();
    void dropped(const tembrel::DroppedItems &items);

private Q_SLOTS:
    void onDropped(const QStringList &paths, const QPointF &position);

private:
    QPointer<QObject> m_channel;
};

} // namespace tembrel
