#pragma once

#include "core/services/transfer/files/free_space.h"

#include <QString>

#include <chrono>

namespace tembrel {

class TransferHttpServer;

// What the browser routes need beyond the server itself.
struct WebReceiverConfig
{
    // The application's asset folder; the page's fonts are read from its "fonts" folder.
    QString assetsDir;
    // How long a newer slice waits for the request it superseded to end.
    std::chrono::milliseconds supersedeWait = std::chrono::seconds(30);
    // Answer delay added per wrong PIN from one address once the free attempts are used up.
    std::chrono::milliseconds pinFailureDelayStep = std::chrono::seconds(1);
    FreeSpaceQuery freeSpace = &freeBytesAt;
    // A refused slice is read and dropped before its answer when it is at most this long (the page's slice) and
    // arrives within the time limit; otherwise it is cut off.
    qint64 discardLimit = 16 * 1024 * 1024;
    std::chrono::milliseconds discardTimeLimit = std::chrono::minutes(2);
};

// Registers the browser page, its fonts, the one-shot and chunked uploads, the upload status, the listing and
// the download on `server` (served only while its web receiver is on). The routes keep their own state
// (font cache, PIN failures by address) for as long as the server keeps them.
void installWebReceiverRoutes(TransferHttpServer &server, WebReceiverConfig config);

} // namespace tembrel
