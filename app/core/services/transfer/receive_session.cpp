/*
 * Builds a receive session from its parts and answers from its file map whether all files are done
 * and which were announced.
 */
#include "core/services/transfer/receive_session.h"

#include <algorithm>

namespace tembrel {

ReceiveSession::ReceiveSession(QString sessionId, SenderInfo info, OrderedMap<IncomingFile> files,
                               QString destinationDir, bool compressed)
    : sessionId(std::move(sessionId)), info(std::move(info)), files(std::move(files)),
      destinationDir(std::move(destinationDir)), compressed(compressed)
{
}

bool ReceiveSession::isComplete() const
{
    // True for a session without files, as all_of is for an empty range.
    return std::all_of(files.begin(), files.end(), [](const auto &entry) { return entry.second.done; });
}

TransferFileMap ReceiveSession::announcedFiles() const
{
    TransferFileMap announced;
    for (const auto &[id, incoming] : files)
        announced.insert(id, incoming.file);
    return announced;
}

} // namespace tembrel
