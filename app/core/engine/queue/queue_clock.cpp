/*
 * Supplies the queue's default timers, each a QTimer owned by a small wrapper whose destruction
 * stops it. Errors thrown by the callback are caught inside the timeout, so they do not reach the
 * event loop.
 */
#include "core/engine/queue/queue_clock.h"

#include "platform/async/guard.h"

#include <QTimer>

namespace tembrel {

namespace {

class EventLoopTimer final : public QueueTimer
{
public:
    EventLoopTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> onTimeout)
        : m_timer(new QTimer), m_firing(std::make_shared<bool>(false))
    {
        m_timer->setSingleShot(!repeating);
        m_timer->setInterval(interval);
        // The flag is captured as a shared copy, because the callback may destroy the wrapper and
        // the last line still writes to it.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [firing = m_firing, onTimeout = std::move(onTimeout)] {
            *firing = true;
            // The guard keeps an exception from skipping the reset of the flag below.
            guard(QStringLiteral("queue"), onTimeout);
            *firing = false;
        });
        m_timer->start();
    }
    // A timer may be replaced from its own timeout: then the QTimer goes once that delivery has returned.
    ~EventLoopTimer() override
    {
        m_timer->stop();
        // Deleting the QTimer during its own timeout would destroy the lambda that is still
        // running, so the event loop does it later.
        if (*m_firing)
            m_timer->deleteLater();
        else
            delete m_timer;
    }

    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
    std::shared_ptr<bool> m_firing;
};

} // namespace

std::unique_ptr<QueueTimer> QueueClock::startEventLoopTimer(std::chrono::milliseconds interval, bool repeating,
                                                            std::function<void()> onTimeout)
{
    return std::make_unique<EventLoopTimer>(interval, repeating, std::move(onTimeout));
}

} // namespace tembrel
