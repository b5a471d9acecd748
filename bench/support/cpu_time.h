#pragma once

#include <QtGlobal>

namespace tembrel::bench {

// User plus system CPU seconds a process has used so far; -1 when they cannot be read. pid 0: this process.
double cpuSeconds(qint64 pid = 0);

} // namespace tembrel::bench
