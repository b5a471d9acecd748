// Registering, ending and forgetting sessions, the memory of receiver cancels, and the periodic sweep.
#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/receive/archive_extraction.h"

#include "core/services/transfer/files/fs_path.h"
#include "core/services/transfer/files/path_kind.h"
#include "core/services/transfer/files/tree_removal.h"

#include "core/services/transfer/receive/receive_sessions.h"
#include "core/services/transfer/receive/server_replies.h"
#include "core/utils/on_worker.h"
#include "platform/async/guard.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QSet>

#include <filesystem>

namespace tembrel {
namespace {

// Filled on the event loop and handed to a worker by value, because the session tables may be used
// on the event loop only and the sweep does file work off it.
struct StagingSnapshot
{
    QString receiveDir;
    QSet<QString> activeWebUploads;
    QSet<QString> liveSessions; // open or finalizing
    qint64 cutoffSeconds = 0;   // since the epoch
};

// Entries are examined and removed without following links; only our own are touched.
void sweepStaging(const StagingSnapshot &snapshot)
{
    namespace fs = std::filesystem;
    const FileOwner owner = currentFileOwner();
    // An entry counts as stale only if its status can be read, it belongs to the current user, it
    // is of the expected kind and it was last modified before the cutoff. An entry whose status
    // cannot be read is left in place.
    const auto stale = [&](const fs::path &path, PathKind wanted) {
        const std::optional<EntryStatus> status = entryStatusOf(fromFsPath(path));
        return status && isOwnedBy(status->owner, owner) && status->kind == wanted &&
               status->modifiedSeconds < snapshot.cutoffSeconds;
    };
    std::error_code error;
    const fs::path root = toFsPath(snapshot.receiveDir);
    // The error-code forms do not throw for file system errors: a missing folder gives no passes,
    // and a failed step ends the loop.
    for (fs::directory_iterator it(root / toFsPath(kWebPartsFolder), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path path = it->path();
        if (path.extension() != ".part")
            continue;
        // The file name without ".part" is the upload id. A running upload keeps its file however
        // old the last write is.
        const QString uploadId = fromFsPath(path.stem());
        if (!snapshot.activeWebUploads.contains(uploadId) && stale(path, PathKind::File)) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    // The first loop may have ended on an error, for instance when the parts folder does not
    // exist; that must not count against the second.
    error.clear();
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const QString name = fromFsPath(it->path().filename());
        // What follows the prefix is the session id, so the folder of an open or finalizing
        // session is kept whatever its age.
        if (!name.startsWith(kExtractStagingPrefix) ||
            snapshot.liveSessions.contains(name.mid(kExtractStagingPrefix.size())))
            continue;
        if (stale(it->path(), PathKind::Folder))
            removeTree(fromFsPath(it->path()));
    }
}

// The reason code a sender's later uploads are told (410), for the ends the receiver remembers.
std::optional<QString> receiverCancelCode(SessionEnd end)
{
    switch (end) {
    case SessionEnd::receiverCancelled:
        return QStringLiteral("cancelled");
    case SessionEnd::serverStopped:
        return QStringLiteral("server_stopped");
    case SessionEnd::timedOut:
        return QStringLiteral("timeout");
    // These two ends leave no memory of a receiver cancel; cancelSession() answers their running
    // uploads with 409 instead of 410.
    case SessionEnd::senderCancelled:
    case SessionEnd::uploadFailed:
        break;
    }
    return std::nullopt;
}

TransferOutcome endOutcome(SessionEnd end)
{
    switch (end) {
    case SessionEnd::senderCancelled:
    case SessionEnd::receiverCancelled:
        return TransferOutcome::cancelled;
    case SessionEnd::timedOut:
        return TransferOutcome::timedOut;
    // A stopped server and a failed upload both go into the history as failed; only the reason
    // text tells them apart.
    case SessionEnd::serverStopped:
    case SessionEnd::uploadFailed:
        break;
    }
    return TransferOutcome::failed;
}

// "5m" for whole minutes, "90s" for whole seconds, else "200ms".
QString idleText(std::chrono::milliseconds idle)
{
    using namespace std::chrono;
    // 300,000 ms gives "5m". 90,000 ms is over a minute but leaves 30 s, so it falls through to
    // "90s", and 200 ms reaches the last form.
    if (idle >= minutes(1) && idle % minutes(1) == milliseconds::zero())
        return QStringLiteral("%1m").arg(duration_cast<minutes>(idle).count());
    if (idle % seconds(1) == milliseconds::zero())
        return QStringLiteral("%1s").arg(duration_cast<seconds>(idle).count());
    return QStringLiteral("%1ms").arg(idle.count());
}

} // namespace

// The text for the history entry, also sent as the detail of a session_failed answer. `detail`
// matters only for a failed upload; the other ends have fixed wording.
QString TransferHttpServer::endReason(SessionEnd end, const QString &detail) const
{
    switch (end) {
    case SessionEnd::senderCancelled:
        return QStringLiteral("Cancelled by sender");
    case SessionEnd::receiverCancelled:
        return QStringLiteral("cancelled");
    case SessionEnd::serverStopped:
        return QStringLiteral("Server stopped");
    case SessionEnd::timedOut:
        return QStringLiteral("Session timed out (no activity for %1)").arg(idleText(m_timings.idleTimeout));
    case SessionEnd::uploadFailed:
        return detail;
    }
    return detail;
}

// Takes the session out of the open table first, so isCurrent() turns false for its handlers and a
// second cancel finds nothing and returns false. Only then does it cut the running peer uploads,
// delete unfinished part files, archive the session and announce the failure. The local shared
// pointer keeps the session usable after it has been forgotten.
QCoro::Task<bool> TransferHttpServer::cancelSession(QString sessionId, SessionEnd end, QString detail)
{
    const std::optional<QString> receiverCode = receiverCancelCode(end);
    const std::shared_ptr<ReceiveSession> session = m_sessions->forget(sessionId);
    // Recorded even when the session is not open, and before the uploads are cut, because
    // receiverCancelledBody() reads the reason from this entry. Another receiver-side end for the
    // same id replaces the time and the reason.
    if (receiverCode)
        m_receiverCancels.insert(sessionId, ReceiverCancel{now(), *receiverCode});
    if (!session)
        co_return false;

    const QString reason = endReason(end, detail);
    // Without a file id the key is just the session's prefix: "s1::" matches the uploads of s1 but
    // not those of s10.
    for (const std::shared_ptr<ActiveUpload> &upload :
         m_sessions->peerUploads()->takeWithPrefix(peerUploadKey(sessionId, QString()))) {
        if (end == SessionEnd::senderCancelled) {
            replies::cutRequest(upload->response, 409, replies::errorBody(QStringLiteral("cancelled_by_sender")));
        } else if (receiverCode) {
            replies::cutRequest(upload->response, 410, receiverCancelledBody(sessionId));
        } else {
            Json body = replies::errorBody(QStringLiteral("session_failed"));
            body["detail"] = json::fromText(reason);
            replies::cutRequest(upload->response, 409, body);
        }
    }
    // Files already done stay in the receive folder. For the others, deletePart() removes a part
    // file only if this server created it.
    for (const auto &[id, file] : session->files)
        if (!file.done)
            m_sessions->deletePart(file.finalPath + QStringLiteral(".part"));
    archiveToHistory(*session, endOutcome(end), reason);
    m_failed.add(TransferFailed{sessionId});
    co_return true;
}

void TransferHttpServer::completeSession(const std::shared_ptr<ReceiveSession> &session)
{
    m_completed.add(TransferCompleted{session->sessionId});
    archiveToHistory(*session, TransferOutcome::completed);
    // The finished record is made before forget() wakes whoever waits for the session's end, so
    // they can already find it.
    m_sessions->addFinished(*session);
    m_sessions->forget(session->sessionId);
}

void TransferHttpServer::pruneReceiverCancels()
{
    const Timestamp cutoff = now() - m_timings.receiverCancelMemory;
    // erase() returns the next entry, so the iterator is advanced by hand only when the entry
    // stays.
    for (auto it = m_receiverCancels.begin(); it != m_receiverCancels.end();)
        it = it->at < cutoff ? m_receiverCancels.erase(it) : std::next(it);
}

bool TransferHttpServer::wasCancelledHere(const QString &sessionId)
{
    // Pruning first keeps the answer exact between sweeps: an expired cancel no longer counts even
    // if no sweep has run since.
    pruneReceiverCancels();
    return m_receiverCancels.contains(sessionId);
}

Json TransferHttpServer::receiverCancelledBody(const QString &sessionId) const
{
    Json body = replies::errorBody(QStringLiteral("cancelled_by_receiver"));
    // Without a remembered cancel the body carries the error code alone, with no reason.
    if (const auto it = m_receiverCancels.constFind(sessionId); it != m_receiverCancels.constEnd())
        body["reason"] = json::fromText(it->reason);
    return body;
}

void TransferHttpServer::sweepStaleSessions()
{
    const Timestamp now = this->now();
    // Collected first and cancelled afterwards, because cancelSession() removes entries from the
    // very vector this loop walks. The ids are copied for the same reason.
    std::vector<std::pair<QString, Timestamp>> stale;
    for (const ReceiveSessions::OpenSession &open : m_sessions->open()) {
        const QString &id = open.session->sessionId;
        // A paused or finalizing session may go without activity for long, so idle time does not
        // end it.
        if (m_sessions->isFinalizing(id) || open.control.paused)
            continue;
        if (now - open.lastActivity > m_timings.idleTimeout)
            stale.emplace_back(id, open.lastActivity);
    }
    for (const auto &[id, idleSince] : stale) {
        logLine(QStringLiteral("transfer"),
                QStringLiteral("swept stale session %1 (idle since %2)").arg(id, idleSince.toIso8601()));
        // Ending as timedOut also records a receiver cancel, so the sender's later uploads can be
        // told "timeout".
        spawn(QStringLiteral("transfer"), cancelSession(id, SessionEnd::timedOut));
    }
    m_sessions->dropFinishedBefore(now - m_timings.finishedFileLifetime);
    pruneReceiverCancels();
    sweepStagingLeftovers();
}

void TransferHttpServer::sweepStagingLeftovers()
{
    StagingSnapshot snapshot;
    snapshot.receiveDir = receiveDir();
    for (const QString &id : m_sessions->webUploadTable().keys())
        snapshot.activeWebUploads.insert(id);
    for (const ReceiveSessions::OpenSession &open : m_sessions->open())
        snapshot.liveSessions.insert(open.session->sessionId);
    // The finalizing counts are kept apart from the open table, so a session that was forgotten
    // during its extraction still protects its staging folder.
    for (const QString &id : m_sessions->finalizingSessions())
        snapshot.liveSessions.insert(id);
    // Microseconds become whole seconds to match the file times. The fraction is dropped, so
    // 1,999,999 gives 1, and the cutoff moves slightly earlier, never later.
    snapshot.cutoffSeconds = (now() - m_timings.stagingLeftoverAge).microsecondsSinceEpoch() / 1'000'000;
    // Failures of single entries are ignored inside; the result is not waited for.
    (void)startOnWorker([snapshot] {
        sweepStaging(snapshot);
        return true;
    });
}

QCoro::Task<> TransferHttpServer::whileFinalizing(QString sessionId, std::function<QCoro::Task<>()> step)
{
    // The step may outlast the server, so this local pointer keeps the tables alive and nothing
    // after the wait goes through `this`.
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    // Counted before the step starts, so a sweep that runs during its waits already sees the
    // session as finalizing.
    sessions->beginFinalizing(sessionId);
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        // Kept and rethrown only at the end, so that a failed step also lowers the count;
        // otherwise the session would stay exempt from the idle sweep.
        failure = std::current_exception();
    }
    sessions->endFinalizing(sessionId);
    // Restarts the idle time if the session is still open. Otherwise a step longer than the idle
    // timeout would leave it stale as soon as the count drops.
    sessions->touch(sessionId, false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tembrel
