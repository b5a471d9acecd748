#pragma once

#include <QtGlobal>

namespace tembrel::bench {

// Peak resident set size (VmHWM) of a process in KiB; -1 when it cannot be read. pid 0: this process.
qint64 peakRssKib(qint64 pid = 0);

} // namespace tembrel::bench
