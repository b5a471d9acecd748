// POST upload and GET upload-status: resumable, hashed writes into part files, verification, completion.
#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/receive/upload_abort.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/free_space.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/files/whole_file_store.h"
#include "core/services/transfer/receive/first_of.h"
#include "core/services/transfer/receive/receive_sessions.h"
#include "core/services/transfer/receive/server_replies.h"
#include "core/services/transfer/receive/upload_sink.h"
#include "platform/async/guard.h"
#include "platform/async/sleep.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace tembrel {
namespace {

using namespace std::chrono_literals;

const QString kArea = QStringLiteral("transfer");
constexpr auto kProgressInterval = 100ms;
constexpr qint64 kMaxClipboardTextBytes = 1024 * 1024;
// How much of a resumed file's stored bytes is hashed again between two looks at whether the upload is current.
constexpr qint64 kRehashStepBytes = 16 * 1024 * 1024;
const QStringList kTextFilePrefixes = {QStringLiteral("tembrel-paste-"), QStringLiteral("tembrel-text-")};

Json receivedBody(qint64 received, const std::optional<QString> &sha256)
{
    Json body = Json::object();
    body["received"] = received;
    body["sha256"] = json::fromTextOrNull(sha256);
    return body;
}

bool isReceivedText(const TransferFile &file)
{
    const QString name = file.fileName.toLower();
    return name.endsWith(QStringLiteral(".txt")) &&
           std::any_of(kTextFilePrefixes.begin(), kTextFilePrefixes.end(),
                       [&](const QString &prefix) { return name.startsWith(prefix); }) &&
           file.size >= 1 && file.size <= kMaxClipboardTextBytes;
}

// What storing a body held whole came to: whether the bytes were the announced ones, and their digest.
struct HeldFileStored
{
    bool matches = false;
    QString sha256;
};

// Checks a body held whole against the announced digest and stores it at the file's final path, or at the next free
// name when another part file or entry took the name meanwhile. The file's final path follows every name taken, so
// that whoever ends the session finds the part file this store made. `checkSession` throws once the session has
// ended.
QCoro::Task<HeldFileStored> storeHeldFile(QByteArray bytes, std::shared_ptr<ReceiveSession> session, QString fileId,
                                          std::shared_ptr<ReceiveSessions> sessions, std::function<void()> checkSession)
{
    IncomingFile &file = *session->files.find(fileId); // entries never move once the session exists
    const QString sessionId = session->sessionId;
    for (;;) {
        const QString partPath = file.finalPath + QStringLiteral(".part");
        const bool ours = sessions->ownsPart(partPath);
        QCoro::Task<WholeFileStored> storing = storeWholeFile(bytes, file.file.sha256, partPath, file.finalPath, ours);
        const WholeFileStored stored = co_await std::move(storing);
        if (stored.result == WholeFileStore::Mismatch)
            co_return HeldFileStored{false, stored.sha256};
        if (stored.result == WholeFileStore::Stored) {
            sessions->disownPart(partPath);
            co_return HeldFileStored{true, stored.sha256};
        }
        if (stored.result == WholeFileStore::FinalTaken && !ours)
            sessions->adoptPart(partPath);
        checkSession();
        const std::shared_ptr<ReservationSet> owner = sessions->find(sessionId)->reservations;
        if (stored.result == WholeFileStore::FinalTaken) {
            // Never replaces what appeared under the final name: the next free name is taken instead.
            QCoro::Task<QString> moving = sessions->reservations().moveToReservedPath(
                partPath, file.finalPath, file.finalPath, owner, EntryKind::File);
            file.finalPath = co_await std::move(moving);
            sessions->disownPart(partPath);
            co_return HeldFileStored{true, stored.sha256};
        }
        // A part file we did not create is someone else's: it keeps its bytes and the file takes the next name.
        QCoro::Task<QString> reserving =
            sessions->reservations().reserveUniquePath(file.finalPath, owner, EntryKind::File);
        file.finalPath = co_await std::move(reserving);
        checkSession();
    }
}

} // namespace

void TransferHttpServer::publishReceivedText(const IncomingFile &incoming)
{
    if (!isReceivedText(incoming.file))
        return;
    QFile file(incoming.finalPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(kMaxClipboardTextBytes + 1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError() && file.error() == QFileDevice::NoError)
        m_clipboardText.add(text);
}

std::optional<TransferHttpServer::UploadTarget> TransferHttpServer::uploadTarget(const HttpRequest &request,
                                                                                 HttpResponse &response)
{
    const std::optional<QString> sessionId = request.query(QStringLiteral("sessionId"));
    const std::optional<QString> fileId = request.query(QStringLiteral("fileId"));
    const std::optional<QString> token = request.query(QStringLiteral("token"));
    if (!sessionId || !fileId || !token) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("missing_parameters")));
        return std::nullopt;
    }
    if (wasCancelledHere(*sessionId)) {
        replies::respondJson(response, 410, receiverCancelledBody(*sessionId));
        return std::nullopt;
    }
    return UploadTarget{*sessionId, *fileId, *token};
}

QCoro::Task<> TransferHttpServer::handleUpload(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    const std::optional<UploadTarget> target = uploadTarget(request, response);
    if (!target)
        co_return;
    const QString &sessionId = target->sessionId;
    const QString &fileId = target->fileId;
    const QString &token = target->token;
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    const ReceiveSessions::OpenSession *open = sessions->find(sessionId);
    if (!open) {
        if (const ReceiveSessions::FinishedFile *record = sessions->finishedFile(sessionId, fileId, token))
            replies::respondJson(response, 200, receivedBody(record->received, record->sha256));
        else
            replies::respondJson(response, 404, replies::errorBody(QStringLiteral("session_not_found")));
        co_return;
    }
    const std::shared_ptr<ReceiveSession> session = open->session;
    const IncomingFile *file = session->files.find(fileId);
    if (!file) {
        replies::respondJson(response, 404, replies::errorBody(QStringLiteral("file_not_found")));
        co_return;
    }
    if (!replies::secretMatches(token.toUtf8(), file->token)) {
        replies::respondJson(response, 403, replies::errorBody(QStringLiteral("invalid_token")));
        co_return;
    }
    if (file->file.isDirectory()) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("not_a_file")));
        co_return;
    }
    body.authorise(); // session, file id and token checked: a paused send may now hold its body for long
    if (file->done && session->finalized) {
        // The session's last file is stored, but whether the session succeeds is known only once it is finalized
        // (its archive unpacked).
        QCoro::Task<> answering = answerOnceFinalized(response, sessionId, fileId, token);
        co_await std::move(answering);
        co_return;
    }
    if (file->done) {
        replies::respondJson(response, 200, receivedBody(file->file.size, file->sha256));
        co_return;
    }
    qint64 offset = 0;
    if (const std::optional<QString> text = request.query(QStringLiteral("offset")); text && !text->isEmpty()) {
        bool ok = false;
        offset = text->toLongLong(&ok);
        if (!ok || offset < 0) {
            replies::respondJson(response, 400, replies::errorBody(QStringLiteral("bad_offset")));
            co_return;
        }
    }

    const auto slot = std::make_shared<UploadSlot>(sessions->peerUploads(), peerUploadKey(sessionId, fileId), response);
    const int generation = sessions->generation();
    const qint64 announcedSize = file->file.size;
    QPointer<TransferHttpServer> self(this);

    std::optional<std::pair<int, Json>> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<> waiting = slot->waitForPrevious(m_timings.supersedeWait);
        co_await std::move(waiting);
        if (!self)
            throw UploadAbort{UploadAbortKind::sessionGone};
        QCoro::Task<std::pair<int, Json>> receiving = receiveFile(request, body, session, fileId, offset, slot);
        answer = co_await std::move(receiving);
    } catch (...) {
        failure = std::current_exception();
    }
    slot->leave();
    if (!self)
        co_return;
    if (!failure) {
        replies::respondJson(response, answer->first, answer->second);
        co_return;
    }

    // The file's entry never moves once the session exists, but its final path may have changed meanwhile.
    const IncomingFile &current = *session->files.find(fileId);
    const UploadFailure why = describeUploadFailure(failure);
    if (const std::optional<Json> lost = lostSlotBody(why, *slot)) {
        replies::respondJson(response, 409, *lost);
    } else if (why.is(UploadAbortKind::alreadyFinalized)) {
        replies::respondJson(response, 200, receivedBody(announcedSize, current.sha256));
    } else if (why.is(UploadAbortKind::offsetMismatch)) {
        Json refusal = replies::errorBody(QStringLiteral("offset_mismatch"));
        refusal["received"] = sessions->storedPartLength(current);
        replies::respondJson(response, 409, refusal);
    } else if (const ReceiveSessions::FinishedFile *record = sessions->finishedFile(sessionId, fileId, token)) {
        // The request this one superseded stored the last file and completed the session meanwhile.
        replies::respondJson(response, 200, receivedBody(record->received, record->sha256));
    } else if (!sessions->isCurrent(session, generation)) {
        sessions->deletePart(current.finalPath + QStringLiteral(".part"));
        if (wasCancelledHere(sessionId))
            replies::respondJson(response, 410, receiverCancelledBody(sessionId));
        else
            replies::respondJson(response, 409, replies::errorBody(QStringLiteral("session_ended")));
    } else if (why.noSpace || why.is(UploadAbortKind::sizeExceeded)) {
        const QString reason = why.noSpace ? QStringLiteral("insufficient_storage")
                                           : QStringLiteral("size_exceeded: more than %1 bytes sent for %2")
                                                 .arg(announcedSize)
                                                 .arg(current.file.fileName);
        QCoro::Task<bool> ending = cancelSession(sessionId, SessionEnd::uploadFailed, reason);
        co_await std::move(ending);
        if (!self)
            co_return;
        if (why.noSpace) {
            replies::respondJson(response, 507, replies::errorBody(QStringLiteral("insufficient_storage")));
        } else {
            Json refusal = replies::errorBody(QStringLiteral("size_exceeded"));
            refusal["expected"] = announcedSize;
            replies::respondJson(response, 413, refusal);
        }
    } else {
        const QString text = errorText(failure);
        sessions->touch(sessionId, false);
        logLine(kArea, QStringLiteral("upload interrupted for session %1 — kept for resume: %2").arg(sessionId, text));
        replies::respondJson(response, 500, replies::errorBody(text));
    }
}

// Waits in the file's upload slot, so that the end of the session cuts this request with what its uploads are told,
// and a newer request for the file takes over from it.
QCoro::Task<> TransferHttpServer::answerOnceFinalized(HttpResponse response, QString sessionId, QString fileId,
                                                      QString token)
{
    QPointer<TransferHttpServer> self(this);
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    UploadSlot slot(sessions->peerUploads(), peerUploadKey(sessionId, fileId), response);
    QCoro::Task<> waiting = firstOf(sessions->find(sessionId)->ended.future(), slot.supersededSignal());
    co_await std::move(waiting);
    slot.leave();
    if (!self)
        co_return;
    if (const ReceiveSessions::FinishedFile *record = sessions->finishedFile(sessionId, fileId, token))
        replies::respondJson(response, 200, receivedBody(record->received, record->sha256));
}

// After every wait the server may be gone: the session tables are reached through `sessions`, which outlives it,
// and the server itself only once checkLive() has passed.
QCoro::Task<std::pair<int, Json>> TransferHttpServer::receiveFile(HttpRequest, HttpBodyReader body,
                                                                  std::shared_ptr<ReceiveSession> session,
                                                                  QString fileId, qint64 offset,
                                                                  std::shared_ptr<UploadSlot> slot)
{
    QPointer<TransferHttpServer> self(this);
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    const int generation = sessions->generation();
    const QString sessionId = session->sessionId;
    IncomingFile &file = *session->files.find(fileId); // entries never move once the session exists
    const qint64 size = file.file.size;
    QString partPath = file.finalPath + QStringLiteral(".part");
    const auto checkSession = [&] {
        if (!self)
            throw UploadAbort{UploadAbortKind::superseded};
        if (!sessions->isCurrent(session, generation))
            throw UploadAbort{UploadAbortKind::sessionGone};
    };
    const auto checkLive = [&] {
        if (slot->superseded())
            throw UploadAbort{UploadAbortKind::superseded};
        checkSession();
    };
    checkLive();
    if (file.done)
        throw UploadAbort{UploadAbortKind::alreadyFinalized};
    const qint64 stored = sessions->storedPartLength(file);
    if (offset > size || offset > stored)
        throw UploadAbort{UploadAbortKind::offsetMismatch};

    // A small file whose whole body is already here is held, then hashed, checked and stored in one trip to a
    // worker, so that a stream of small files costs the event loop no file system calls and no hashing. A body still
    // on its way goes to the part file as it comes, so that a cut leaves what arrived for a resume.
    const bool holdWhole = offset == 0 && size <= UploadSink::kWholeBytes && body.bufferedBytes() >= size;
    std::optional<StreamingSha256> hasher;
    if (!holdWhole)
        hasher.emplace();
    OwnedFd part;
    if (holdWhole) {
        file.received = 0;
    } else if (offset == 0 && sessions->ownsPart(partPath)) {
        file.received = 0;
        part = exclusive_files::openPartFile(partPath, exclusive_files::PartStart::Empty);
    } else if (offset == 0) {
        // A part file we did not create is someone else's: it keeps its bytes and the file takes the next name.
        file.received = 0;
        while (!part.isOpen()) {
            try {
                part = exclusive_files::createFileExclusive(partPath);
                sessions->adoptPart(partPath);
                break;
            } catch (const FileSystemError &error) {
                if (error.osError() != EEXIST)
                    throw;
            }
            QCoro::Task<QString> reserving = sessions->reservations().reserveUniquePath(
                file.finalPath, sessions->find(sessionId)->reservations, EntryKind::File);
            const QString next = co_await std::move(reserving);
            checkLive();
            file.finalPath = next;
            partPath = next + QStringLiteral(".part");
        }
    } else {
        part = exclusive_files::openPartFile(partPath, exclusive_files::PartStart::Append);
        if (stored > offset)
            exclusive_files::truncateOpenFile(part.get(), offset, partPath);
        // The stored prefix is hashed again on a worker, a step at a time, so a large resume never stalls the loop
        // and a newer request or the end of the session stops it between steps.
        for (qint64 hashed = 0; hashed < offset;) {
            const qint64 step = std::min(offset - hashed, kRehashStepBytes);
            QCoro::Task<StreamingSha256> rehash = sha256AddFileRange(std::move(*hasher), partPath, hashed, step);
            hasher = co_await std::move(rehash);
            checkLive();
            sessions->touch(sessionId, true);
            hashed += step;
            if (hasher->byteCount() != hashed)
                throw UploadAbort{UploadAbortKind::offsetMismatch};
        }
        file.received = offset;
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    qint64 lastProgressMs = -1000;
    std::optional<UploadSink> sink;
    if (holdWhole)
        sink.emplace(UploadSink::HoldWhole{});
    else
        sink.emplace(std::move(part), partPath, &freeBytesAt, std::move(hasher));
    QCoro::Task<qint64> receiving = sink->receive(body, [&](qint64 pieceBytes) -> QCoro::Task<> {
        checkLive();
        for (;;) {
            const ReceiveSessions::OpenSession *open = sessions->find(sessionId);
            const std::shared_ptr<Completer<>> resume = open ? open->control.resumeSignal : nullptr;
            if (!resume)
                break;
            QCoro::Task<> waiting = firstOf(resume->future(), slot->supersededSignal());
            co_await std::move(waiting);
            checkLive();
        }
        if (file.received + pieceBytes > size)
            throw UploadAbort{UploadAbortKind::sizeExceeded};
        file.received += pieceBytes;
        sessions->touch(sessionId, true);
        const qint64 elapsedMs = stopwatch.elapsed();
        if (elapsedMs - lastProgressMs >= kProgressInterval.count()) {
            lastProgressMs = elapsedMs;
            const double seconds = double(elapsedMs) / 1000.0;
            m_progress.add(TransferProgress{fileId, file.received, size,
                                            seconds > 0 ? double(file.received - offset) / seconds : 0.0});
        }
    });
    co_await std::move(receiving);
    checkLive();

    if (file.received < size) {
        const QString reason = QStringLiteral("request_ended_early: received=%1 expected=%2 missing=%3")
                                   .arg(file.received)
                                   .arg(size)
                                   .arg(size - file.received);
        // Out of the table first: ending the session cuts the uploads still in it.
        slot->leave();
        QCoro::Task<bool> ending = cancelSession(sessionId, SessionEnd::uploadFailed, reason);
        co_await std::move(ending);
        co_return std::pair<int, Json>{400, replies::errorBody(reason)};
    }
    // The request keeps its place until the file is stored, so that a newer request for the file waits for it (or
    // takes over) instead of storing a second copy. Once stored, the file is done whatever happened meanwhile.
    QString hash;
    bool matches = false;
    if (holdWhole) {
        QCoro::Task<HeldFileStored> storing = storeHeldFile(sink->held(), session, fileId, sessions, checkSession);
        const HeldFileStored stored = co_await std::move(storing);
        matches = stored.matches;
        hash = stored.sha256;
    } else {
        hash = sink->finalizeHex();
        matches = !file.file.sha256 || digestMatches(*file.file.sha256, hash);
    }
    if (!matches) {
        checkLive(); // the store's trip to the lane may have outlasted the request or the session
        slot->leave();
        const QString reason = QStringLiteral("sha256_mismatch: expected=%1 actual=%2").arg(*file.file.sha256, hash);
        QCoro::Task<bool> ending = cancelSession(sessionId, SessionEnd::uploadFailed, reason);
        co_await std::move(ending);
        Json refusal = replies::errorBody(QStringLiteral("sha256_mismatch"));
        refusal["expected"] = json::fromText(*file.file.sha256);
        refusal["actual"] = json::fromText(hash);
        co_return std::pair<int, Json>{422, refusal};
    }
    if (!holdWhole) {
        // Never replaces a file that appeared under the final name meanwhile: the next free name is taken instead.
        QCoro::Task<QString> moving = sessions->reservations().moveToReservedPath(
            partPath, file.finalPath, file.finalPath, sessions->find(sessionId)->reservations, EntryKind::File);
        file.finalPath = co_await std::move(moving);
        sessions->disownPart(partPath);
    }
    slot->leave();
    const QString finalPath = file.finalPath;
    file.sha256 = hash;
    file.done = true;
    checkSession();
    publishReceivedText(file);
    m_fileCompleted.add(FileCompleted{});

    if (session->isComplete() && !session->finalized) {
        session->finalized = true;
        if (session->compressed && m_extractor) {
            const ArchiveExtractor extractor = m_extractor;
            QCoro::Task<> extracting =
                whileFinalizing(sessionId, [extractor, finalPath, session] { return extractor(finalPath, session); });
            co_await std::move(extracting);
        }
        // A session cancelled or stopped while it was finalized must not report success. A newer request for the
        // file does not count: the file is stored, and only this request can complete the session.
        checkSession();
        completeSession(session);
    }
    co_return std::pair<int, Json>{200, receivedBody(file.received, hash)};
}

QCoro::Task<> TransferHttpServer::handleUploadStatus(HttpRequest request, HttpBodyReader, HttpResponse response)
{
    const std::optional<UploadTarget> target = uploadTarget(request, response);
    if (!target)
        co_return;
    const QString &sessionId = target->sessionId;
    const QString &fileId = target->fileId;
    const QString &token = target->token;
    ReceiveSessions::OpenSession *open = m_sessions->find(sessionId);
    if (!open) {
        if (const ReceiveSessions::FinishedFile *record = m_sessions->finishedFile(sessionId, fileId, token)) {
            Json body = Json::object();
            body["received"] = record->received;
            replies::respondJson(response, 200, body);
            co_return;
        }
        replies::respondJson(response, 404, replies::errorBody(QStringLiteral("session_not_found")));
        co_return;
    }
    const IncomingFile *file = open->session->files.find(fileId);
    if (!file || !replies::secretMatches(token.toUtf8(), file->token)) {
        replies::respondJson(response, 403, replies::errorBody(QStringLiteral("invalid_token")));
        co_return;
    }
    const qint64 received = file->done ? file->file.size : m_sessions->storedPartLength(*file);
    bool active = file->done || m_sessions->isFinalizing(sessionId);
    if (!active && m_sessions->peerUploadTable().contains(peerUploadKey(sessionId, fileId))) {
        const Timestamp now = this->now();
        active = open->control.paused || (open->lastByteAt && now - *open->lastByteAt < m_timings.uploadActivityWindow);
    }
    open->lastActivity = now();
    Json body = Json::object();
    body["received"] = received;
    body["active"] = active;
    replies::respondJson(response, 200, body);
}

} // namespace tembrel
