/*
 * Sets up an inbound session and answers from its entries whether all are done and how many bytes
 * were announced.
 */
#include "core/services/transfer/records/receive_session.h"

namespace tembrel {

ReceiveSession::ReceiveSession(QString sessionId, SenderInfo info, OrderedMap<IncomingFile> files,
                               QString destinationDir, bool compressed)
    : sessionId(std::move(sessionId)), info(std::move(info)), files(std::move(files)),
      destinationDir(std::move(destinationDir)), compressed(compressed)
{
}

bool ReceiveSession::isComplete() const
{
    // Resumes at the first entry not yet seen done. This holds only while done is never cleared
    // and no entry is put before the mark.
    while (m_doneUpTo < files.size() && (files.begin() + m_doneUpTo)->second.done)
        ++m_doneUpTo;
    return m_doneUpTo == files.size();
}

qint64 ReceiveSession::announcedBytes() const
{
    qint64 total = 0;
    for (const auto &[id, incoming] : files) {
        if (!incoming.file.isDirectory())
            total = addSaturating(total, incoming.file.size);
    }
    return total;
}

} // namespace tembrel
