#pragma once

#include <QByteArray>

namespace tembrel {

// The reason phrase of a status line ("OK", "Bad Request", ...); "Status" for a status without one of its own.
QByteArray httpReasonPhrase(int status);

} // namespace tembrel
