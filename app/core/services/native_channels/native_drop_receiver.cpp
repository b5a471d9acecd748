/*
 * Passes the host's drop events on as signals of a Qt object. The constructor connects to the
 * channel by signature text; enter and leave are forwarded signal to signal, while a drop goes
 * through onDropped, which joins paths and position into one DroppedItems. nextDrop awaits that
 * same signal.
 */
#include "core/services/native_channels/native_drop_receiver.h"

#include "core/services/native_channels/native_channel.h"

#include <QCoroSignal>

namespace tembrel {

NativeDropReceiver::NativeDropReceiver(QObject *channel, QObject *parent) : QObject(parent), m_channel(channel)
{
    if (channel == nullptr)
        return;
    // The channel's signals are declared by the host: connected by their signatures.
    connect(channel, SIGNAL(entered()), this, SIGNAL(dragEntered()));
    connect(channel, SIGNAL(left()), this, SIGNAL(dragLeft()));
    connect(channel, SIGNAL(dropped(QStringList, QPointF)), this, SLOT(onDropped(QStringList, QPointF)));
}

NativeDropReceiver *NativeDropReceiver::onEngine(const QObject *engine, QObject *parent)
{
    return new NativeDropReceiver(findNativeChannel(engine, TEMBREL_DROP_PLUGIN_NAME), parent);
}

QCoro::Task<DroppedItems> NativeDropReceiver::nextDrop()
{
    // Only a drop emitted after this wait begins is seen; earlier ones are not kept.
    co_return co_await qCoro(this, &NativeDropReceiver::dropped);
}

void NativeDropReceiver::onDropped(const QStringList &paths, const QPointF &position)
{
    Q_EMIT dropped(DroppedItems{paths, position});
}

} // namespace tembrel
