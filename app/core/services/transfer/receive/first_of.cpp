/*
 * Races two tasks by handing both to spawn and awaiting one shared signal that either of them
 * completes when it ends.
 */
#include "core/services/transfer/receive/first_of.h"

#include "platform/async/completer.h"
#include "platform/async/guard.h"
#include "platform/async/sleep.h"

#include <memory>

namespace tembrel {
namespace {

QCoro::Task<> settleInto(QCoro::Task<> task, std::shared_ptr<Completer<>> wake)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    // Reached after a failure too, so a task that throws still wakes the waiter.
    wake->complete();
}

} // namespace

QCoro::Task<> firstOf(QCoro::Task<> one, QCoro::Task<> two)
{
    // Shared, because the slower task still needs it after firstOf has returned.
    auto wake = std::make_shared<Completer<>>();
    spawn(QStringLiteral("transfer"), settleInto(std::move(one), wake));
    spawn(QStringLiteral("transfer"), settleInto(std::move(two), wake));
    co_await wake->future();
}

QCoro::Task<> sleepQuietly(std::chrono::milliseconds duration, std::stop_token stop)
{
    QCoro::Task<bool> sleeping = sleepFor(duration, std::move(stop));
    co_await std::move(sleeping);
}

} // namespace tembrel
