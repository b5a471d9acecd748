#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

namespace tembrel {

// Finishes as soon as either task has finished or failed; the other runs on, its outcome dropped.
QCoro::Task<> firstOf(QCoro::Task<> one, QCoro::Task<> two);

// Sleeps until the time is up or `stop` is requested, whichever comes first.
QCoro::Task<> sleepQuietly(std::chrono::milliseconds duration, std::stop_token stop);

} // namespace tembrel
