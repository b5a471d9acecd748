#include "platform/async/guard.h"

#include "platform/errors/error_text.h"
#include "platform/log/log.h"

namespace tembrel {

void logUncaught(const QString &area, const std::exception_ptr &error) noexcept
{
    try {
        logLine(area, QStringLiteral("uncaught error: ") + errorText(error));
    } catch (...) {
        // Logging itself failed (out of memory); there is nothing left to tell it to.
    }
}

namespace {

QCoro::Task<> runGuarded(QString area, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logUncaught(area, std::current_exception());
    }
}

} // namespace

void spawn(QString area, QCoro::Task<> task)
{
    // The returned task is dropped on purpose: a QCoro task keeps running when its handle goes away.
    runGuarded(std::move(area), std::move(task));
}

} // namespace tembrel
