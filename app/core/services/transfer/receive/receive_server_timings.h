#pragma once

#include "platform/http/http_server_limits.h"
#include "platform/time/timestamp.h"

#include <chrono>
#include <functional>

namespace tembrel {

using namespace std::chrono_literals;

// The receive server's durations, in one place so tests can shorten them.
struct ReceiveServerTimings
{
    std::chrono::milliseconds sweepPeriod = 60s;
    // A session with no activity for longer than this is ended by the next sweep.
    std::chrono::milliseconds idleTimeout = 300s;
    // How long a completed session still answers its uploads and status polls.
    std::chrono::milliseconds finishedFileLifetime = 1800s;
    // How long uploads of a session the receiver ended are told why (410).
    std::chrono::milliseconds receiverCancelMemory = 3600s;
    // Staging leftovers (browser part files, extraction folders) older than this are deleted.
    std::chrono::milliseconds stagingLeftoverAge = 86400s;
    // A consent decision within this time is answered on the normal response; later ones on the held connection.
    std::chrono::milliseconds consentFastPath = 250ms;
    // How long a new upload waits for the one it superseded to finish.
    std::chrono::milliseconds supersedeWait = 30s;
    // Bytes handled this recently make upload-status report a registered upload as active.
    std::chrono::milliseconds uploadActivityWindow = 20s;
    // A body read whole (a prepare-upload list, a registration) must be whole within this, however steady its pace:
    // the longest list crosses a LAN in about a second and even a weak Wi-Fi link in well under this, while a
    // sender that trickles it cannot keep its connection and its room of the body budget for long.
    std::chrono::milliseconds wholeBodyTimeout = 30s;
    // The HTTP server's connection limits and deadlines.
    HttpServerLimits connections;
};

// The server's clock; tests inject their own.
using ServerClock = std::function<Timestamp()>;

} // namespace tembrel
