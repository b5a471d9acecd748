#pragma once

#include <QString>

namespace tembrel::bench {

// Runs our receive server (consent: accept at once) on a free loopback-reachable port until killed, printing
// "port <n>" once listening. HTTPS with a freshly made identity when `https`. Returns the process exit code.
int runReceiver(const QString &receiveDir, const QString &settingsPath, bool https);

} // namespace tembrel::bench
