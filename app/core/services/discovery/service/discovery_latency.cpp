/*
 * Logs labelled times read from one process-wide stopwatch. Lines written before recordAppLaunch()
 * count from the first use, later ones from the launch.
 */
#include "core/services/discovery/service/discovery_latency.h"

#include "platform/log/log.h"

#include <QElapsedTimer>

namespace tembrel {

namespace {

struct LatencyClock
{
    // Started here because elapsed() on a stopwatch that never started has no defined value.
    LatencyClock() { stopwatch.start(); }
    QElapsedTimer stopwatch;
    bool launchRecorded = false;
};

LatencyClock &latencyClock()
{
    static LatencyClock clock;
    return clock;
}

} // namespace

void DiscoveryLatency::recordAppLaunch()
{
    LatencyClock &clock = latencyClock();
    if (clock.launchRecorded)
        return;
    clock.launchRecorded = true;
    clock.stopwatch.restart();
    record(QStringLiteral("app launch recorded"));
}

void DiscoveryLatency::record(const QString &label)
{
    logLine(QStringLiteral("discovery-perf"),
            QStringLiteral("%1: %2ms").arg(label).arg(latencyClock().stopwatch.elapsed()));
}

} // namespace tembrel
