/*
 * Supplies the queue's timers from the Qt event loop: the factory returns a handle whose QTimer
 * runs from construction on, and dropping the handle ends it.
 */
#include "features/queue/queue_clock.h"

#include <QTimer>

namespace tembrel {

namespace {

class EventLoopTimer final : public QueueTimer
{
public:
    EventLoopTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> onTimeout)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(interval);
        // With the timer as its own context, the callback lives no longer than the timer.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(onTimeout));
        m_timer->start();
    }
    // A timer may be replaced from its own timeout: it is deleted once that delivery has returned.
    ~EventLoopTimer() override
    {
        // Stopping and disconnecting act at once, so `onTimeout` is not called again while the
        // deletion is pending.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
};

} // namespace

std::unique_ptr<QueueTimer> QueueClock::startEventLoopTimer(std::chrono::milliseconds interval, bool repeating,
                                                            std::function<void()> onTimeout)
{
    return std::make_unique<EventLoopTimer>(interval, repeating, std::move(onTimeout));
}

} // namespace tembrel
