/*
 * Races a single-shot timer against a stop request on one completer, whose first outcome becomes
 * the result.
 */
#include "platform/async/sleep.h"

#include "platform/async/completer.h"

#include <QTimer>

namespace tembrel {

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return false;
    Completer<bool> wake;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&wake] { wake.complete(true); });
    timer.start(duration);
    // Declared last so it is destroyed first, while the completer still exists.
    std::stop_callback onStop(stop, [&wake] { wake.complete(false); });
    co_return co_await wake.future();
}

} // namespace tembrel
