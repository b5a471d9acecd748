/*
 * Hands a session's archive to the extraction with the session's folders and name table, and waits
 * for it to end. The report is dropped; failures are already logged there.
 */
#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/receive/archive_extraction.h"

namespace tembrel {

QCoro::Task<> TransferHttpServer::extractCompressed(QString archivePath, std::shared_ptr<ReceiveSession> session)
{
    ExtractionJob job;
    job.archivePath = std::move(archivePath);
    job.stagingDir = extractStagingDir(receiveDir(), session->sessionId);
    job.destinationDir = session->destinationDir;
    job.reservations = m_sessions->reservations();
    // Asked while the archive unpacks: a session cancelled or stopped meanwhile stops the extraction.
    job.isCurrent = [sessions = m_sessions, session, generation = m_sessions->generation()] {
        return sessions->isCurrent(session, generation);
    };
    QCoro::Task<ExtractionReport> extracting = extractArchive(std::move(job));
    co_await std::move(extracting);
}

} // namespace tembrel
