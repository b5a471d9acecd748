// Registering, ending and forgetting sessions, the memory of receiver cancels, and the periodic sweep.
#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/receive/archive_extraction.h"

#include "core/services/transfer/receive/server_replies.h"
#include "core/utils/on_worker.h"
#include "platform/async/guard.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QFile>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tembrel {
namespace {

const QString kSenderCancelReason = QStringLiteral("Cancelled by sender");
const QString kServerStoppedReason = QStringLiteral("Server stopped");
const QString kTimeoutReasonPrefix = QStringLiteral("Session timed out");
const QString kSweptReason = QStringLiteral("Session timed out (no activity for 5m)");
const QString kWebPartsFolder = QStringLiteral(".tembrel-web-parts");

struct StagingSnapshot
{
    QString receiveDir;
    QSet<QString> activeWebUploads;
    QSet<QString> liveSessions; // open or finalizing
    qint64 cutoffSeconds = 0;   // since the epoch
};

// Entries are examined with lstat and removed without following links; only our own are touched.
void sweepStaging(const StagingSnapshot &snapshot)
{
    namespace fs = std::filesystem;
    const uid_t owner = ::getuid();
    const auto stale = [&](const fs::path &path, bool wantFolder) {
        struct stat status
        {
        };
        if (::lstat(path.c_str(), &status) != 0 || status.st_uid != owner)
            return false;
        if (wantFolder ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
            return false;
        return status.st_mtime < snapshot.cutoffSeconds;
    };
    std::error_code error;
    const fs::path root(QFile::encodeName(snapshot.receiveDir).toStdString());
    for (fs::directory_iterator it(root / QFile::encodeName(kWebPartsFolder).toStdString(), error), end;
         !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (path.extension() != ".part")
            continue;
        const QString uploadId = QFile::decodeName(path.stem().c_str());
        if (!snapshot.activeWebUploads.contains(uploadId) && stale(path, false)) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    error.clear();
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (!name.startsWith(kExtractStagingPrefix) ||
            snapshot.liveSessions.contains(name.mid(kExtractStagingPrefix.size())))
            continue;
        if (stale(it->path(), true)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

} // namespace

TransferHttpServer::OpenSession *TransferHttpServer::findOpen(const QString &sessionId)
{
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [&](const OpenSession &open) { return open.session->sessionId == sessionId; });
    return it == m_sessions.end() ? nullptr : &*it;
}

const TransferHttpServer::OpenSession *TransferHttpServer::findOpen(const QString &sessionId) const
{
    return const_cast<TransferHttpServer *>(this)->findOpen(sessionId);
}

bool TransferHttpServer::isCurrent(const std::shared_ptr<ReceiveSession> &session, int generation) const
{
    const OpenSession *open = findOpen(session->sessionId);
    return open && open->session == session && generation == m_generation && m_listener;
}

void TransferHttpServer::registerSession(std::shared_ptr<ReceiveSession> session,
                                         std::shared_ptr<ReservationSet> reservations)
{
    m_sessions.push_back(OpenSession{std::move(session), m_clock(), std::nullopt, {}, std::move(reservations)});
}

QCoro::Task<bool> TransferHttpServer::_cancelSession(QString sessionId, QString reason,
                                                     std::optional<TransferOutcome> outcome,
                                                     std::optional<bool> rememberAsReceiverCancel)
{
    const bool fromSender = reason == kSenderCancelReason;
    const bool remember = rememberAsReceiverCancel.value_or(!fromSender);
    const std::shared_ptr<ReceiveSession> session = _forgetSession(sessionId);
    if (remember) {
        const QString code = reason == kServerStoppedReason            ? QStringLiteral("server_stopped")
                             : reason.startsWith(kTimeoutReasonPrefix) ? QStringLiteral("timeout")
                                                                       : QStringLiteral("cancelled");
        m_receiverCancels.insert(sessionId, ReceiverCancel{m_clock(), code});
    }
    if (!session)
        co_return false;

    const QString prefix = sessionId + QStringLiteral("::");
    for (auto it = m_activeUploads.begin(); it != m_activeUploads.end();) {
        if (!it.key().startsWith(prefix)) {
            ++it;
            continue;
        }
        const std::shared_ptr<ActiveUpload> upload = it.value();
        it = m_activeUploads.erase(it);
        if (fromSender) {
            replies::cutRequest(upload->response, 409, replies::errorBody(QStringLiteral("cancelled_by_sender")));
        } else if (remember) {
            replies::cutRequest(upload->response, 410, _receiverCancelledBody(sessionId));
        } else {
            Json body = replies::errorBody(QStringLiteral("session_failed"));
            body["detail"] = json::fromText(reason);
            replies::cutRequest(upload->response, 409, body);
        }
    }
    for (const auto &[id, file] : session->files) {
        const QString part = file.finalPath + QStringLiteral(".part");
        if (!file.done && m_createdParts.remove(part))
            QFile::remove(part);
    }
    if (!outcome) {
        outcome = fromSender || reason.toLower() == u"cancelled" ? TransferOutcome::cancelled
                  : reason.startsWith(kTimeoutReasonPrefix)      ? TransferOutcome::timedOut
                                                                 : TransferOutcome::failed;
    }
    archiveToHistory(*session, *outcome, reason);
    m_failed.add(TransferFailed{sessionId});
    co_return true;
}

std::shared_ptr<ReceiveSession> TransferHttpServer::_forgetSession(const QString &sessionId)
{
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [&](const OpenSession &open) { return open.session->sessionId == sessionId; });
    if (it == m_sessions.end())
        return nullptr;
    OpenSession open = std::move(*it);
    m_sessions.erase(it);
    // A paused upload wakes up and finds its session gone.
    if (open.control.resumeSignal)
        open.control.resumeSignal->complete();
    m_reservations.release(open.reservations);
    return open.session;
}

void TransferHttpServer::_completeSession(const std::shared_ptr<ReceiveSession> &session)
{
    m_completed.add(TransferCompleted{session->sessionId});
    archiveToHistory(*session, TransferOutcome::completed);
    FinishedSession finished;
    finished.finishedAt = m_clock();
    for (const auto &[id, file] : session->files)
        finished.files.insert(id, FinishedFile{file.token, file.file.size, file.sha256});
    m_finished.insert(session->sessionId, std::move(finished));
    _forgetSession(session->sessionId);
}

void TransferHttpServer::pruneReceiverCancels()
{
    const Timestamp cutoff = m_clock() - m_timings.receiverCancelMemory;
    for (auto it = m_receiverCancels.begin(); it != m_receiverCancels.end();)
        it = it->at < cutoff ? m_receiverCancels.erase(it) : std::next(it);
}

bool TransferHttpServer::_wasCancelledHere(const QString &sessionId)
{
    pruneReceiverCancels();
    return m_receiverCancels.contains(sessionId);
}

Json TransferHttpServer::_receiverCancelledBody(const QString &sessionId) const
{
    Json body = replies::errorBody(QStringLiteral("cancelled_by_receiver"));
    if (const auto it = m_receiverCancels.constFind(sessionId); it != m_receiverCancels.constEnd())
        body["reason"] = json::fromText(it->reason);
    return body;
}

void TransferHttpServer::sweepStaleSessions()
{
    const Timestamp now = m_clock();
    std::vector<std::pair<QString, Timestamp>> stale;
    for (const OpenSession &open : m_sessions) {
        const QString &id = open.session->sessionId;
        if (m_finalizing.contains(id) || open.control.paused)
            continue;
        if (now - open.lastActivity > m_timings.idleTimeout)
            stale.emplace_back(id, open.lastActivity);
    }
    for (const auto &[id, idleSince] : stale) {
        logLine(QStringLiteral("transfer"),
                QStringLiteral("swept stale session %1 (idle since %2)").arg(id, idleSince.toIso8601()));
        spawn(QStringLiteral("transfer"), _cancelSession(id, kSweptReason));
    }
    const Timestamp finishedCutoff = now - m_timings.finishedFileLifetime;
    for (auto it = m_finished.begin(); it != m_finished.end();)
        it = it->finishedAt < finishedCutoff ? m_finished.erase(it) : std::next(it);
    pruneReceiverCancels();
    _sweepStagingLeftovers();
}

void TransferHttpServer::_sweepStagingLeftovers()
{
    StagingSnapshot snapshot;
    snapshot.receiveDir = m_receiveDir;
    for (auto it = m_webUploads.cbegin(); it != m_webUploads.cend(); ++it)
        snapshot.activeWebUploads.insert(it.key());
    for (const OpenSession &open : m_sessions)
        snapshot.liveSessions.insert(open.session->sessionId);
    for (auto it = m_finalizing.cbegin(); it != m_finalizing.cend(); ++it)
        snapshot.liveSessions.insert(it.key());
    snapshot.cutoffSeconds = (m_clock() - m_timings.stagingLeftoverAge).microsecondsSinceEpoch() / 1'000'000;
    // Failures of single entries are ignored inside; the result is not waited for.
    (void)startOnWorker([snapshot] {
        sweepStaging(snapshot);
        return true;
    });
}

QCoro::Task<> TransferHttpServer::_whileFinalizing(QString sessionId, std::function<QCoro::Task<>()> step)
{
    ++m_finalizing[sessionId];
    QPointer<TransferHttpServer> self(this);
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (const auto it = m_finalizing.find(sessionId); it != m_finalizing.end() && --it.value() <= 0)
            m_finalizing.erase(it);
        if (OpenSession *open = findOpen(sessionId))
            open->lastActivity = m_clock();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tembrel
