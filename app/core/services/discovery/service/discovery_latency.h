#pragma once

#include <QString>

namespace tembrel {

// Console lines that show how long discovery takes after launch to bind, announce and see the first peer.
// One clock per process, started by its first use and restarted once at launch; it has no other effect.
class DiscoveryLatency
{
public:
    DiscoveryLatency() = delete;

    // The first call restarts the clock from zero and records "app launch recorded"; later calls do nothing.
    static void recordAppLaunch();

    // Prints "[Tembrel/discovery-perf] <label>: <ms>ms" on every call.
    static void record(const QString &label);
};

} // namespace tembrel
