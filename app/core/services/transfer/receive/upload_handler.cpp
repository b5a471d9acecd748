// POST upload and GET upload-status: resumable, hashed writes into part files, verification, completion.
#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/receive/upload_abort.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/free_space.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/receive/first_of.h"
#include "core/services/transfer/receive/server_replies.h"
#include "core/services/transfer/receive/upload_sink.h"
#include "platform/async/guard.h"
#include "platform/async/sleep.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stop_token>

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

} // namespace

void TransferHttpServer::_releaseActive(const QString &key, const std::shared_ptr<ActiveUpload> &upload)
{
    if (m_activeUploads.value(key) == upload)
        m_activeUploads.remove(key);
}

qint64 TransferHttpServer::storedPartLength(const IncomingFile &file) const
{
    const QString path = file.finalPath + QStringLiteral(".part");
    return m_createdParts.contains(path) ? exclusive_files::regularFileLength(path) : 0;
}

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

std::optional<TransferHttpServer::UploadTarget> TransferHttpServer::_uploadTarget(const HttpRequest &request,
                                                                                  HttpResponse &response)
{
    const std::optional<QString> sessionId = request.query(QStringLiteral("sessionId"));
    const std::optional<QString> fileId = request.query(QStringLiteral("fileId"));
    const std::optional<QString> token = request.query(QStringLiteral("token"));
    if (!sessionId || !fileId || !token) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("missing_parameters")));
        return std::nullopt;
    }
    if (_wasCancelledHere(*sessionId)) {
        replies::respondJson(response, 410, _receiverCancelledBody(*sessionId));
        return std::nullopt;
    }
    return UploadTarget{*sessionId, *fileId, *token};
}

QCoro::Task<> TransferHttpServer::_handleUpload(const HttpRequest &request, HttpBodyReader &body,
                                                HttpResponse &response)
{
    const std::optional<UploadTarget> target = _uploadTarget(request, response);
    if (!target)
        co_return;
    const QString &sessionId = target->sessionId;
    const QString &fileId = target->fileId;
    const QString &token = target->token;
    const OpenSession *open = findOpen(sessionId);
    if (!open) {
        const auto finished = m_finished.constFind(sessionId);
        const FinishedFile *record = nullptr;
        if (finished != m_finished.constEnd())
            if (const auto it = finished->files.constFind(fileId); it != finished->files.constEnd())
                record = &*it;
        if (record && record->token == token)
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
    if (!replies::pinMatches(token.toUtf8(), file->token)) {
        replies::respondJson(response, 403, replies::errorBody(QStringLiteral("invalid_token")));
        co_return;
    }
    if (file->file.isDirectory()) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("not_a_file")));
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

    const QString key = sessionId + QStringLiteral("::") + fileId;
    auto upload = std::make_shared<ActiveUpload>(response);
    const std::shared_ptr<ActiveUpload> previous = m_activeUploads.value(key);
    m_activeUploads.insert(key, upload);
    if (previous) {
        previous->supersede();
        replies::cutRequest(previous->response, 409, replies::errorBody(QStringLiteral("superseded")));
    }
    const int generation = m_generation;
    const QString partPath = file->finalPath + QStringLiteral(".part");
    const qint64 announcedSize = file->file.size;
    QPointer<TransferHttpServer> self(this);

    std::optional<std::pair<int, Json>> answer;
    std::exception_ptr failure;
    try {
        if (previous) {
            // The timer ends with the wait, so no sleeper outlives a prompt hand-over.
            std::stop_source endTimer;
            QCoro::Task<> waiting =
                firstOf(previous->done.future(), sleepQuietly(m_timings.supersedeWait, endTimer.get_token()));
            co_await std::move(waiting);
            endTimer.request_stop();
            if (!previous->done.isCompleted())
                throw UploadAbort{QStringLiteral("upload_in_progress")};
        }
        if (!self)
            throw UploadAbort{QStringLiteral("session_gone")};
        QCoro::Task<std::pair<int, Json>> receiving = receiveFile(request, body, session, fileId, offset, upload);
        answer = co_await std::move(receiving);
    } catch (...) {
        failure = std::current_exception();
    }
    upload->done.complete();
    if (!self)
        co_return;
    _releaseActive(key, upload);
    if (!failure) {
        replies::respondJson(response, answer->first, answer->second);
        co_return;
    }

    const auto [reason, noSpace] = describeUploadFailure(failure);
    if (reason == u"superseded" || upload->superseded) {
        replies::respondJson(response, 409, replies::errorBody(QStringLiteral("superseded")));
    } else if (reason == u"upload_in_progress") {
        replies::respondJson(response, 409, replies::errorBody(QStringLiteral("upload_in_progress")));
    } else if (reason == u"already_finalized") {
        replies::respondJson(response, 200, receivedBody(announcedSize, session->files.find(fileId)->sha256));
    } else if (reason == u"offset_mismatch") {
        Json refusal = replies::errorBody(QStringLiteral("offset_mismatch"));
        refusal["received"] = storedPartLength(*session->files.find(fileId));
        replies::respondJson(response, 409, refusal);
    } else if (isCurrent(session, generation) && noSpace) {
        QCoro::Task<bool> ending =
            _cancelSession(sessionId, QStringLiteral("insufficient_storage"), TransferOutcome::failed, false);
        co_await std::move(ending);
        if (self)
            replies::respondJson(response, 507, replies::errorBody(QStringLiteral("insufficient_storage")));
    } else if (isCurrent(session, generation) && reason == u"size_exceeded") {
        const QString why = QStringLiteral("size_exceeded: more than %1 bytes sent for %2")
                                .arg(announcedSize)
                                .arg(session->files.find(fileId)->file.fileName);
        QCoro::Task<bool> ending = _cancelSession(sessionId, why, TransferOutcome::failed, false);
        co_await std::move(ending);
        if (!self)
            co_return;
        Json refusal = replies::errorBody(QStringLiteral("size_exceeded"));
        refusal["expected"] = announcedSize;
        replies::respondJson(response, 413, refusal);
    } else if (isCurrent(session, generation)) {
        const QString text = errorText(failure);
        findOpen(sessionId)->lastActivity = m_clock();
        logLine(kArea, QStringLiteral("upload interrupted for session %1 — kept for resume: %2").arg(sessionId, text));
        replies::respondJson(response, 500, replies::errorBody(text));
    } else {
        const QString currentPart = session->files.find(fileId)->finalPath + QStringLiteral(".part");
        if (m_createdParts.remove(currentPart))
            QFile::remove(currentPart);
        if (_wasCancelledHere(sessionId))
            replies::respondJson(response, 410, _receiverCancelledBody(sessionId));
        else
            replies::respondJson(response, 409, replies::errorBody(QStringLiteral("session_ended")));
    }
}

QCoro::Task<std::pair<int, Json>> TransferHttpServer::receiveFile(const HttpRequest &, HttpBodyReader &body,
                                                                  std::shared_ptr<ReceiveSession> session,
                                                                  QString fileId, qint64 offset,
                                                                  std::shared_ptr<ActiveUpload> upload)
{
    QPointer<TransferHttpServer> self(this);
    const int generation = m_generation;
    const QString sessionId = session->sessionId;
    IncomingFile &file = *session->files.find(fileId); // entries never move once the session exists
    const qint64 size = file.file.size;
    QString partPath = file.finalPath + QStringLiteral(".part");
    const auto checkLive = [&] {
        if (!self || upload->superseded)
            throw UploadAbort{QStringLiteral("superseded")};
        if (!isCurrent(session, generation))
            throw UploadAbort{QStringLiteral("session_gone")};
    };
    const auto touch = [&](bool bytes) {
        if (OpenSession *open = findOpen(sessionId)) {
            open->lastActivity = m_clock();
            if (bytes)
                open->lastByteAt = m_clock();
        }
    };
    checkLive();
    if (file.done)
        throw UploadAbort{QStringLiteral("already_finalized")};
    const qint64 stored = storedPartLength(file);
    if (offset > size || offset > stored)
        throw UploadAbort{QStringLiteral("offset_mismatch")};

    StreamingSha256 hasher;
    OwnedFd part;
    if (offset == 0 && m_createdParts.contains(partPath)) {
        file.received = 0;
        part = exclusive_files::openPartFile(partPath, exclusive_files::PartStart::Empty);
    } else if (offset == 0) {
        // A part file we did not create is someone else's: it keeps its bytes and the file takes the next name.
        file.received = 0;
        while (!part.isOpen()) {
            try {
                part = exclusive_files::createFileExclusive(partPath);
                m_createdParts.insert(partPath);
                break;
            } catch (const FileSystemError &error) {
                if (error.osError() != EEXIST)
                    throw;
            }
            QCoro::Task<QString> reserving =
                m_reservations.reserveUniquePath(file.finalPath, findOpen(sessionId)->reservations, EntryKind::File);
            const QString next = co_await std::move(reserving);
            checkLive();
            file.finalPath = next;
            partPath = next + QStringLiteral(".part");
        }
    } else {
        part = exclusive_files::openPartFile(partPath, exclusive_files::PartStart::Append);
        if (stored > offset && ::ftruncate(part.get(), offset) != 0)
            throw FileSystemError(QStringLiteral("Cannot truncate file"), partPath, errno);
        // The stored prefix is hashed again on a worker, a step at a time, so a large resume never stalls the loop
        // and a newer request or the end of the session stops it between steps.
        for (qint64 hashed = 0; hashed < offset;) {
            const qint64 step = std::min(offset - hashed, kRehashStepBytes);
            QCoro::Task<StreamingSha256> rehash = sha256AddFileRange(std::move(hasher), partPath, hashed, step);
            hasher = co_await std::move(rehash);
            checkLive();
            touch(true);
            hashed += step;
            if (hasher.byteCount() != hashed)
                throw UploadAbort{QStringLiteral("offset_mismatch")};
        }
        file.received = offset;
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    qint64 lastProgressMs = -1000;
    UploadSink sink(std::move(part), partPath, &freeBytesAt, std::move(hasher));
    QCoro::Task<qint64> receiving = sink.receive(body, [&](qint64 pieceBytes) -> QCoro::Task<> {
        checkLive();
        for (;;) {
            const OpenSession *open = findOpen(sessionId);
            const std::shared_ptr<Completer<>> resume = open ? open->control.resumeSignal : nullptr;
            if (!resume)
                break;
            QCoro::Task<> waiting = firstOf(resume->future(), upload->supersedeSignal.future());
            co_await std::move(waiting);
            checkLive();
        }
        if (file.received + pieceBytes > size)
            throw UploadAbort{QStringLiteral("size_exceeded")};
        file.received += pieceBytes;
        touch(true);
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

    const QString key = sessionId + QStringLiteral("::") + fileId;
    if (file.received < size) {
        const QString reason = QStringLiteral("request_ended_early: received=%1 expected=%2 missing=%3")
                                   .arg(file.received)
                                   .arg(size)
                                   .arg(size - file.received);
        _releaseActive(key, upload);
        QCoro::Task<bool> ending = _cancelSession(sessionId, reason, TransferOutcome::failed, false);
        co_await std::move(ending);
        co_return std::pair<int, Json>{400, replies::errorBody(reason)};
    }
    _releaseActive(key, upload);
    const QString hash = sink.finalizeHex();
    if (file.file.sha256 && file.file.sha256->toLower() != hash) {
        const QString reason = QStringLiteral("sha256_mismatch: expected=%1 actual=%2").arg(*file.file.sha256, hash);
        QCoro::Task<bool> ending = _cancelSession(sessionId, reason, TransferOutcome::failed, false);
        co_await std::move(ending);
        Json refusal = replies::errorBody(QStringLiteral("sha256_mismatch"));
        refusal["expected"] = json::fromText(*file.file.sha256);
        refusal["actual"] = json::fromText(hash);
        co_return std::pair<int, Json>{422, refusal};
    }

    // Never replaces a file that appeared under the final name meanwhile: the next free name is taken instead.
    QCoro::Task<QString> moving = m_reservations.moveToReservedPath(partPath, file.finalPath, file.finalPath,
                                                                    findOpen(sessionId)->reservations, EntryKind::File);
    const QString finalPath = co_await std::move(moving);
    m_createdParts.remove(partPath);
    file.finalPath = finalPath;
    file.sha256 = hash;
    file.done = true;
    checkLive();
    publishReceivedText(file);
    m_fileCompleted.add(FileCompleted{});

    if (session->isComplete() && !session->finalized) {
        session->finalized = true;
        if (session->compressed && m_extractor) {
            const ArchiveExtractor extractor = m_extractor;
            QCoro::Task<> extracting =
                _whileFinalizing(sessionId, [extractor, finalPath, session] { return extractor(finalPath, session); });
            co_await std::move(extracting);
        }
        // A session cancelled or stopped while it was finalized must not report success.
        checkLive();
        _completeSession(session);
    }
    co_return std::pair<int, Json>{200, receivedBody(file.received, hash)};
}

QCoro::Task<> TransferHttpServer::_handleUploadStatus(const HttpRequest &request, HttpBodyReader &,
                                                      HttpResponse &response)
{
    const std::optional<UploadTarget> target = _uploadTarget(request, response);
    if (!target)
        co_return;
    const QString &sessionId = target->sessionId;
    const QString &fileId = target->fileId;
    const QString &token = target->token;
    OpenSession *open = findOpen(sessionId);
    if (!open) {
        const auto finished = m_finished.constFind(sessionId);
        if (finished != m_finished.constEnd()) {
            if (const auto it = finished->files.constFind(fileId);
                it != finished->files.constEnd() && it->token == token) {
                Json body = Json::object();
                body["received"] = it->received;
                replies::respondJson(response, 200, body);
                co_return;
            }
        }
        replies::respondJson(response, 404, replies::errorBody(QStringLiteral("session_not_found")));
        co_return;
    }
    const IncomingFile *file = open->session->files.find(fileId);
    if (!file || !replies::pinMatches(token.toUtf8(), file->token)) {
        replies::respondJson(response, 403, replies::errorBody(QStringLiteral("invalid_token")));
        co_return;
    }
    const qint64 received = file->done ? file->file.size : storedPartLength(*file);
    bool active = file->done || m_finalizing.contains(sessionId);
    if (!active && m_activeUploads.contains(sessionId + QStringLiteral("::") + fileId)) {
        const Timestamp now = m_clock();
        active = open->control.paused || (open->lastByteAt && now - *open->lastByteAt < m_timings.uploadActivityWindow);
    }
    open->lastActivity = m_clock();
    Json body = Json::object();
    body["received"] = received;
    body["active"] = active;
    replies::respondJson(response, 200, body);
}

} // namespace tembrel
