#pragma once

#include <QString>

#include <exception>

namespace tembrel {

// The text of a caught error for log lines and error answers: what() of a standard exception, decoded as
// UTF-8, or a fixed text for anything else that was thrown.
QString errorText(const std::exception_ptr &error);
QString errorText(const std::exception &error);

} // namespace tembrel
