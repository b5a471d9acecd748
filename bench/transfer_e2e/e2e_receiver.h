#pragma once

#include <QString>

namespace tembrel::bench {

// Runs our receive server (consent: accept at once) on a free port until killed, printing "port <n>" on stderr
// once listening (stdout carries the log). HTTPS with a freshly made identity when `https`. Returns the process exit
// code.
int runReceiver(const QString &receiveDir, const QString &settingsPath, bool https);

} // namespace tembrel::bench
