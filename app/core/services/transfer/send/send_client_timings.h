#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstddef>

namespace tembrel {

using namespace std::chrono_literals;

// Every duration of the send client; tests shorten them.
struct SendClientTimings
{
    // No byte moved for this long while the body is being sent: the watchdog probes the peer.
    std::chrono::milliseconds stallWhileSending = 45s;
    // The same while paused or once the whole body is out (the peer may be verifying or writing).
    std::chrono::milliseconds stallWhileIdle = 60s;
    // A consent wait on the peer may take long; past this the request is withdrawn.
    std::chrono::milliseconds prepareTimeout = 60s;
    std::chrono::milliseconds watchdogPeriod = 5s;
    std::chrono::milliseconds statusQueryTimeout = 8s;
    // After the body is out the peer may still be hashing a large file.
    std::chrono::milliseconds answerWaitAfterBody = 1800s;
    std::chrono::milliseconds backoffBase = 500ms;
    std::chrono::milliseconds backoffCap = 8s;
    std::chrono::milliseconds infoProbeTimeout = 3s;
    std::chrono::milliseconds cancelNotifyTimeout = 3s;
    std::chrono::milliseconds closeWait = 3s;
    std::chrono::milliseconds progressInterval = 100ms;
    // HTTP client settings.
    std::chrono::milliseconds connectTimeout = 30s;
    std::chrono::seconds idleConnectionTimeout = 600s;
};

// Probes that miss in a row before the watchdog drops the connection.
inline constexpr int kWatchdogMisses = 2;
// Failed attempts retried per file while the peer shows no progress.
inline constexpr int kMaxUploadRetries = 8;
// Body pieces read from the file and handed to the request, at most: large enough that reading, hashing and sending
// cost few trips through the event loop, small enough that the pieces read ahead keep memory low.
inline constexpr qint64 kUploadPieceBytes = 512 * 1024;
// The smallest pieces, for an upload whose share of its send's buffers is small.
inline constexpr qint64 kMinUploadPieceBytes = 64 * 1024;
// Pieces an upload reads and hashes ahead of the one being sent, at most.
inline constexpr size_t kUploadReadAheadPieces = 4;
// What the uploads of one send buffer together at most (file pieces and request buffers): at the parallel limit of
// 16 each upload has 1 MiB, with one upload alone 4 MiB, its most.
inline constexpr qint64 kSendBufferBudgetBytes = 16LL * 1024 * 1024;
// A body up to this size is read whole before its request starts and goes out with the request's head, in one send:
// small files cost no streamed body's pause and wake-up each.
inline constexpr qint64 kInMemoryBodyBytes = 64 * 1024;
// What the small files of a send read ahead of their uploads may hold at once, besides the uploads' own buffers: at
// 4 KiB a file, enough for the uploads of a dozen milliseconds, so that a disk that is slow to answer never holds
// them up.
inline constexpr qint64 kSendReadAheadBytes = 512 * 1024;
// A single announced file up to this size is hashed before the announcement.
inline constexpr qint64 kPreHashLimitBytes = 256LL * 1024 * 1024;
inline constexpr int kMaxPinPrompts = 5;

} // namespace tembrel
