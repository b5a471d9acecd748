// POST prepare-upload: checks, space, name reservations, consent, then the new session.
#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/free_space.h"
#include "core/services/transfer/files/fs_path.h"
#include "core/services/transfer/files/portable_naming.h"
#include "core/services/transfer/receive/prepare_upload_body.h"
#include "core/services/transfer/receive/server_replies.h"
#include "core/services/transfer/records/prepare_upload.h"
#include "core/utils/on_worker.h"
#include "platform/errors/error_text.h"
#include "platform/http/http_detached_connection.h"
#include "platform/log/log.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>

namespace tembrel {
namespace {

const QString kEmptySha256 = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

Json errorWithDetail(const QString &code, const QString &detail)
{
    Json body = replies::errorBody(code);
    body["detail"] = json::fromText(detail);
    return body;
}

// Empty text when the folder (and its parents) exist afterwards, else the reason.
QString makeFolders(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(toFsPath(folder), error);
    return error ? QString::fromStdString(error.message()) : QString();
}

// The folder holding `path` (absolute, normalised).
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// An entry's name as the request gives it.
struct GivenName
{
    std::optional<QString> relativePath;
    QString fileName;
    bool folder = false;
};

// An entry's name as given (its relative path, else its file name), as portable segments, and for a file the path
// it has below the receive folder while no name is taken yet (empty for a folder or a name with no usable segment).
struct PlannedName
{
    QString given;
    QStringList segments;
    QString filePath;
};

PlannedName planName(const GivenName &name, const QString &receivePrefix)
{
    PlannedName planned;
    planned.given = name.relativePath && !name.relativePath->trimmed().isEmpty() ? *name.relativePath : name.fileName;
    planned.segments = naming::portableSegments(planned.given);
    if (!name.folder && !planned.segments.isEmpty())
        planned.filePath = receivePrefix + planned.segments.join(QLatin1Char('/'));
    return planned;
}

// The fewest names one worker plans: for fewer, a worker trip of their own costs more than it saves.
constexpr qsizetype kMinPlanShare = 256;

} // namespace

QCoro::Task<> TransferHttpServer::handlePrepareUpload(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QPointer<TransferHttpServer> self(this);
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    const int generation = sessions->generation();

    std::optional<PrepareUploadRequest> parsed;
    QString readFailure;
    try {
        // Its share of the budget is held until the text is parsed and gone.
        QCoro::Task<replies::HeldBody> receiving = replies::readBody(
            body, kPrepareBodyLimit, m_bodyBudget.open(request.remoteAddress()), m_timings.wholeBodyTimeout);
        replies::HeldBody held = co_await std::move(receiving);
        QCoro::Task<PrepareUploadRequest> reading = readPrepareUploadBody(std::move(held.text));
        parsed = co_await std::move(reading);
    } catch (const replies::BodyBudgetExceeded &) {
        if (self)
            replies::respondBusy(response);
        co_return;
    } catch (const std::exception &error) {
        readFailure = errorText(error);
    }
    if (!self)
        co_return;
    if (!parsed) {
        replies::respondJson(response, 400, errorWithDetail(QStringLiteral("bad_request"), readFailure));
        co_return;
    }
    if (parsed->info.fingerprint.isEmpty()) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("missing_fingerprint")));
        co_return;
    }
    const bool pinActive = m_activePin && !m_activePin->isEmpty();
    if (m_pinRequiredButUnknown || pinActive) {
        const QList<QByteArray> given = request.headers().values(QByteArrayLiteral("x-tembrel-pin"));
        if (m_pinRequiredButUnknown || given.size() != 1 || !replies::secretMatches(given.front(), *m_activePin)) {
            if (m_pinRequiredButUnknown)
                logLine(QStringLiteral("server"), QStringLiteral("prepare-upload from %1 refused: a PIN is required "
                                                                 "but the secret store has not given it yet")
                                                      .arg(request.remoteAddress()));
            replies::respondJson(response, 401, replies::errorBody(QStringLiteral("pin_required")));
            co_return;
        }
    }
    for (const auto &[id, file] : parsed->files) {
        if (file.size < 0) {
            replies::respondJson(response, 400, errorWithDetail(QStringLiteral("bad_size"), file.fileName));
            co_return;
        }
    }

    const QString sessionId = replies::newSessionId(now().microsecondsSinceEpoch());
    const QString receiveDir = QDir::cleanPath(sessions->receiveDir());
    if (const QString failure = makeFolders(receiveDir); !failure.isEmpty())
        throw FileSystemError(QStringLiteral("Cannot create the receive folder: ") + failure, receiveDir);

    const qint64 total = totalFileBytes(parsed->files);
    if (total >= 1) {
        const std::optional<qint64> available = freeBytesAt(receiveDir);
        if (available && addSaturating(total, kFreeSpaceMargin) > *available) {
            Json refusal = replies::errorBody(QStringLiteral("insufficient_storage"));
            refusal["required"] = total;
            refusal["available"] = *available;
            replies::respondJson(response, 507, refusal);
            co_return;
        }
    }

    // Names: every entry's path becomes portable segments, the top folder is reserved once per request (an
    // existing folder holding only folders is reused), and every file gets a unique reserved path.
    // Portable segments are never empty, "." or ".." and hold no separator, so a path joined from them under this
    // prefix is already normalised.
    const QString receivePrefix = receiveDir.endsWith(QLatin1Char('/')) ? receiveDir : receiveDir + QLatin1Char('/');
    auto named = std::make_shared<std::vector<GivenName>>();
    named->reserve(static_cast<size_t>(parsed->files.size()));
    for (const auto &[id, file] : parsed->files)
        named->push_back({file.relativePath, file.fileName, file.isDirectory()});
    QCoro::Task<std::vector<std::vector<PlannedName>>> planning =
        inShares(qsizetype(named->size()), kMinPlanShare, [named, receivePrefix](qsizetype from, qsizetype to) {
            std::vector<PlannedName> share;
            share.reserve(static_cast<size_t>(to - from));
            for (qsizetype i = from; i < to; ++i)
                share.push_back(planName((*named)[static_cast<size_t>(i)], receivePrefix));
            return share;
        });
    std::vector<std::vector<PlannedName>> planShares = co_await std::move(planning);
    if (!self)
        co_return;
    std::vector<PlannedName> planned;
    planned.reserve(named->size());
    QStringList filePaths; // as they are when no name is taken yet
    filePaths.reserve(qsizetype(named->size()));
    for (std::vector<PlannedName> &share : planShares) {
        for (PlannedName &name : share) {
            if (!name.filePath.isEmpty())
                filePaths.append(name.filePath);
            planned.push_back(std::move(name));
        }
    }
    // Examined together on workers: a request of many files would otherwise take one trip per file.
    QCoro::Task<std::shared_ptr<const PathSurvey>> surveying = surveyPaths(std::move(filePaths));
    const std::shared_ptr<const PathSurvey> survey = co_await std::move(surveying);
    if (!self)
        co_return;

    auto reservations = std::make_shared<ReservationSet>();
    sessions->reservations().makeRoom(*reservations, parsed->files.size());
    OrderedMap<IncomingFile> files;
    files.reserve(parsed->files.size());
    OrderedMap<QString> tokens;
    tokens.reserve(parsed->files.size());
    QHash<QString, QString> requestedPaths; // empty file's id to its path before it was made unique
    QStringList foldersToCreate;
    QSet<QString> foldersSeen;
    QHash<QString, QString> topFolders;
    std::optional<Json> refusal;
    int refusalStatus = 0;
    try {
        // Every token is drawn at once: the random source checks for a fork on each call, a system call.
        const QStringList uploadTokens = replies::randomTokens(parsed->files.size());
        size_t index = 0;
        // Each entry moves into the session: the request's map is not read after this loop.
        for (auto &[id, file] : parsed->files) {
            const QString &token = uploadTokens.at(qsizetype(index));
            const QString &path = planned[index].given;
            QStringList segments = std::move(planned[index].segments);
            QString joined = std::move(planned[index].filePath);
            ++index;
            if (segments.isEmpty()) {
                refusalStatus = 400;
                refusal = errorWithDetail(QStringLiteral("invalid_path"),
                                          QStringLiteral("empty or unsafe relativePath: ") + path);
                break;
            }
            const bool folder = file.isDirectory();
            if (segments.size() > 1 || folder) {
                const QString top = segments.front();
                if (!topFolders.contains(top)) {
                    QCoro::Task<QString> reserving = sessions->reservations().reserveUniquePath(
                        receivePrefix + top, reservations, EntryKind::Folder, true);
                    const QString reserved = co_await std::move(reserving);
                    if (!self)
                        co_return;
                    topFolders.insert(top, QFileInfo(reserved).fileName());
                }
                segments.front() = topFolders.value(top);
                joined = receivePrefix + segments.join(QLatin1Char('/'));
            }
            if (!naming::isWithinFolder(joined, receiveDir) || joined == receiveDir) {
                refusalStatus = 400;
                refusal = errorWithDetail(QStringLiteral("path_escape"),
                                          QStringLiteral("relativePath escapes destination: ") + path);
                break;
            }
            QString finalPath = joined;
            if (!folder) {
                // A name the survey found free and nobody holds is taken at once; the rest go to the disk.
                if (std::optional<QString> known =
                        sessions->reservations().reserveSurveyed(joined, *reservations, EntryKind::File, *survey)) {
                    finalPath = std::move(*known);
                } else {
                    QCoro::Task<QString> reserving = sessions->reservations().reserveUniquePath(
                        joined, reservations, EntryKind::File, false, survey);
                    finalPath = co_await std::move(reserving);
                    if (!self)
                        co_return;
                }
            }
            QString folderToCreate = folder ? finalPath : parentOf(finalPath);
            if (!foldersSeen.contains(folderToCreate)) {
                foldersSeen.insert(folderToCreate);
                foldersToCreate.append(std::move(folderToCreate));
            }
            if (!folder && file.size == 0)
                requestedPaths.insert(id, joined); // an empty file created later may need the next free name
            const qint64 received = folder ? file.size : 0;
            IncomingFile incoming{std::move(file), token, received, std::move(finalPath), std::nullopt, folder};
            files.insert(id, std::move(incoming));
            tokens.insert(id, token);
        }
    } catch (const std::exception &error) {
        refusalStatus = 500;
        refusal = replies::errorBody(QStringLiteral("name_reservation_failed: ") + errorText(error));
    }
    if (refusal) {
        sessions->reservations().release(reservations);
        replies::respondJson(response, refusalStatus, *refusal);
        co_return;
    }

    auto session =
        std::make_shared<ReceiveSession>(sessionId, parsed->info, std::move(files), receiveDir, parsed->compressed);
    std::unique_ptr<HttpDetachedConnection> held;
    const auto refuse = [&](int status, const QString &code) {
        sessions->reservations().release(reservations);
        replyPrepare(response, held, status, replies::errorBody(code));
    };

    if (const ConsentHandler handler = m_consentHandler) {
        m_awaitingConsent.push_back(session);
        QCoro::Task<ConsentOutcome> waiting = awaitConsent(response, session, handler);
        ConsentOutcome outcome = co_await std::move(waiting);
        if (!self)
            co_return;
        std::erase(m_awaitingConsent, session);
        held = std::move(outcome.held);
        if (session->isWithdrawn()) {
            refuse(503, QStringLiteral("withdrawn"));
            co_return;
        }
        if (generation != sessions->generation() || !sessions->isListening()) {
            refuse(503, QStringLiteral("server_restarted"));
            co_return;
        }
        if (!outcome.accepted) {
            refuse(403, QStringLiteral("rejected"));
            co_return;
        }
    } else if (generation != sessions->generation() || !sessions->isListening()) {
        refuse(503, QStringLiteral("server_restarted"));
        co_return;
    }

    for (const QString &folder : std::as_const(foldersToCreate)) {
        if (const QString failure = makeFolders(folder); !failure.isEmpty()) {
            sessions->reservations().release(reservations);
            replyPrepare(response, held, 500,
                         replies::errorBody(QStringLiteral("mkdir_failed: %1 (%2)").arg(folder, failure)));
            logLine(
                QStringLiteral("transfer"),
                QStringLiteral("failed to create dir %1 for sender %2: %3").arg(folder, session->info.alias, failure));
            co_return;
        }
    }

    // Empty files exist as soon as the answer is out. They are created exclusively: a file that appeared under
    // the reserved name meanwhile is left alone and the next free name is taken.
    for (auto &[id, incoming] : session->files) {
        if (incoming.done || incoming.file.size != 0)
            continue;
        QString failure;
        for (;;) {
            try {
                exclusive_files::createFileExclusive(incoming.finalPath);
                break;
            } catch (const FileSystemError &error) {
                if (error.osError() != EEXIST) {
                    failure = errorText(error);
                    break;
                }
            }
            try {
                QCoro::Task<QString> reserving =
                    sessions->reservations().reserveUniquePath(requestedPaths.value(id), reservations, EntryKind::File);
                incoming.finalPath = co_await std::move(reserving);
            } catch (const std::exception &error) {
                failure = errorText(error);
            }
            if (!self)
                co_return;
            if (!failure.isEmpty())
                break;
        }
        if (!failure.isEmpty()) {
            sessions->reservations().release(reservations);
            replyPrepare(response, held, 500,
                         replies::errorBody(QStringLiteral("create_failed: %1 (%2)").arg(incoming.finalPath, failure)));
            co_return;
        }
        incoming.sha256 = kEmptySha256;
        incoming.done = true;
    }
    if (generation != sessions->generation() || !sessions->isListening()) {
        refuse(503, QStringLiteral("server_restarted"));
        co_return;
    }

    sessions->add(session, reservations);
    m_incomingRequests.add(TransferRequest{session});
    replyPrepare(response, held, 200, PrepareUploadResponse{sessionId, std::move(tokens)}.encode());

    if (session->isComplete() && !session->finalized && sessions->isCurrent(session, generation)) {
        session->finalized = true;
        completeSession(session);
    }
}

} // namespace tembrel
