/*
 * Finds the VmHWM line in a process's /proc status text, so the process must still exist.
 */
#include "bench/support/peak_rss.h"

#include <QFile>

namespace tembrel::bench {

qint64 peakRssKib(qint64 pid)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // "VmHWM:    5124 kB" loses its label and padding, then yields 5124.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace tembrel::bench
