#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

namespace tembrel {

// Waits for `duration` on the event loop. Finishes with true when the time has passed and with false as soon
// as `stop` is requested (at once when it already was). Request the stop on the event-loop thread.
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, std::stop_token stop = {});

} // namespace tembrel
