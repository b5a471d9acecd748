#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/receive/archive_extraction.h"

#include <QPointer>

namespace tembrel {

QCoro::Task<> TransferHttpServer::_extractCompressed(QString archivePath, std::shared_ptr<ReceiveSession> session)
{
    ExtractionJob job;
    job.archivePath = std::move(archivePath);
    job.stagingDir = extractStagingDir(m_receiveDir, session->sessionId);
    job.destinationDir = session->destinationDir;
    job.reservations = m_reservations;
    // Asked while the archive unpacks: a session cancelled or stopped meanwhile stops the extraction.
    job.isCurrent = [self = QPointer<TransferHttpServer>(this), session, generation = m_generation] {
        return self && self->isCurrent(session, generation);
    };
    QCoro::Task<ExtractionReport> extracting = extractArchive(std::move(job));
    co_await std::move(extracting);
}

} // namespace tembrel
