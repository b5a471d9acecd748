/*
 * Runs outgoing sends from the measured file list to the last upload and reports each through
 * event streams. A send checks the peer and measures its files at the same time, announces them
 * with prepare-upload (again with a new PIN when the peer refuses), then lets several workers take
 * upload jobs from one shared pool. Pause, resume and cancel reach a running send through its
 * SessionControl, looked up by send id. State sits in a Core that the client and its coroutines
 * share, so a send can outlive the client object. Closing aborts the sends first and shuts the
 * HTTP client and the streams last.
 */
#include "core/services/transfer/send/transfer_client.h"

#include "core/i18n/locale_settings.h"
#include "core/services/discovery/service/http_discovery.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/records/pin_required_exception.h"
#include "core/services/transfer/records/prepare_upload.h"
#include "core/services/transfer/send/prepared_upload.h"
#include "core/services/transfer/send/send_failure_texts.h"
#include "core/services/transfer/send/send_requests.h"
#include "core/services/transfer/send/sent_file_naming.h"
#include "core/services/transfer/send/session_control.h"
#include "core/services/transfer/send/small_file_read_ahead.h"
#include "core/services/transfer/send/upload_worker.h"
#include "core/utils/on_worker.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/http/client/http_client.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("transfer");
const QString kApi = QStringLiteral("/api/tembrel/v1");

} // namespace

// What the client and its coroutines share. Each send holds it by shared_ptr, so a coroutine that
// resumes after the client is destroyed still finds its streams, timings and HTTP client.
struct TransferClient::Core
{
    // The HTTP client is built from the member `timings`, so `timings` must stay declared before
    // `http`: members are initialised in order of declaration.
    explicit Core(TransferClientOptions options)
        : timings(options.timings), reachable(std::move(options.isReachable)),
          http(std::make_shared<HttpClient>(
              HttpClientOptions{timings.connectTimeout, 0, timings.idleConnectionTimeout, {}}))
    {
    }

    SendClientTimings timings;
    ReachabilityCheck reachable;
    std::shared_ptr<HttpClient> http;
    OutboundSendIds ids;
    // By send id, from the start of a send until its coroutine ends; EndOfSend removes the entry.
    std::map<QString, std::shared_ptr<SessionControl>> controls;
    // One completer per send in progress, completed when that send ends; close() waits on them.
    std::vector<std::shared_ptr<Completer<>>> running;
    BroadcastStream<TransferSendStarted> started{kArea};
    BroadcastStream<TransferSendProgress> progress{kArea};
    BroadcastStream<TransferSendCompleted> completed{kArea};
    BroadcastStream<TransferSendFailed> failed{kArea};
    // Once set, new sends are refused and no cancel notice goes out.
    bool closed = false;
    // The highest buffer peak of the sends whose workers have all ended, failed sends included.
    qint64 peakSendBuffers = 0;

    // Null for an unknown id and for a send that has ended, so callers must test it. The map owns
    // the control: do not keep the pointer across a suspension.
    SessionControl *control(const QString &sendId) const
    {
        const auto found = controls.find(sendId);
        return found == controls.end() ? nullptr : found->second.get();
    }

    // Fire and forget; nothing is sent once the client is closed.
    void postCancel(const QByteArray &url)
    {
        if (closed) {
            return;
        }
        spawn(kArea, notifyCancel(http, url, timings.cancelNotifyTimeout));
    }

    // Cancels each running send. The flag is set before the signals fire, so that whatever they
    // wake already sees the send as cancelled; the resume signal lets a paused upload move on and
    // notice it.
    void abortAll()
    {
        for (auto &[id, control] : controls) {
            control->cancelled = true;
            control->fireResume();
            control->signalAbort();
        }
    }

    // The end of the client, reached from close() and from the destructor, so it runs twice for a
    // client that is closed and then destroyed. `closed` is set first, which keeps the aborted
    // sends from posting cancel notices over an HTTP client about to close.
    void shutDown()
    {
        closed = true;
        abortAll();
        http->close();
        started.close();
        progress.close();
        completed.close();
        failed.close();
    }

    // Static and with its own copies, so that a notice under way depends on neither the Core nor
    // the send that caused it.
    static QCoro::Task<> notifyCancel(std::shared_ptr<HttpClient> http, QByteArray url, std::chrono::milliseconds limit)
    {
        HttpClientRequest request = sendRequest(SendCall::cancel, url);
        request.headers.add(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
        request.timeout = limit;
        const auto call = http->start(std::move(request));
        const HttpClientResult result = co_await call->result();
        // A failed notice is only logged, since the send is over on this side either way. The
        // query is cut from the logged URL because it carries the session id.
        if (!result.ok()) {
            logLine(kArea,
                    QStringLiteral("cancel notification to %1 failed: %2")
                        .arg(QUrl::fromEncoded(url).adjusted(QUrl::RemoveQuery).toString(), result.error->describe()));
        }
    }
};

namespace {

using Core = TransferClient::Core;

// The send list as measured when the send starts, in list order; shared by every round of prepare-upload.
struct MeasuredList
{
    // The three lists run parallel: entry i of each belongs to files[i], folders included.
    std::vector<FileStamp> stamps;
    QStringList fileNames;
    QStringList fileTypes; // as announced
    qint64 total = 0;
};

// One round's prepare-upload body and the file ids it announces, in list order: each round announces fresh ids.
struct PrepareBody
{
    // In the result of one share this is just the text of its entries; buildBody joins the shares
    // into the complete request body.
    QByteArray text;
    std::vector<QString> fileIds;
};

// The arguments of one sendFiles call, kept together so that each prepare-upload round can copy
// them and change only the PIN.
struct SendRequest
{
    QList<SendFile> files;
    DiscoveredDevice target;
    bool compressed = false;
    int parallelLimit = 1;
    std::optional<QString> pin;
    PinPrompt onPin;
    SenderInfo self;
};

// A folder, or a file that cannot be measured, gets the default stamp instead of failing the send,
// so the lists keep one entry per file.
FileStamp stampOf(const SendFile &file)
{
    if (file.isDirectory) {
        return {};
    }
    return currentStamp(file.path).value_or(FileStamp{});
}

// The fewest files one worker measures, or writes the entries of: for fewer, a worker trip of their own costs more
// than it saves.
constexpr qsizetype kMinListShare = 256;

// One stat per file, with the file's announced name and type, in shares on the workers, never on the event loop.
QCoro::Task<MeasuredList> measureList(QList<SendFile> files)
{
    // The closure holds its own copy of the list, which as a QList shares its data, so the workers
    // do not depend on this coroutine's variables.
    QCoro::Task<std::vector<MeasuredList>> measuring =
        inShares(files.size(), kMinListShare, [files](qsizetype from, qsizetype to) {
            MeasuredList share;
            share.stamps.reserve(static_cast<size_t>(to - from));
            share.fileNames.reserve(to - from);
            share.fileTypes.reserve(to - from);
            for (qsizetype i = from; i < to; ++i) {
                const SendFile &file = files[i];
                share.stamps.push_back(stampOf(file));
                share.total = addSaturating(share.total, share.stamps.back().size);
                share.fileNames << fileNameOfPath(file.path);
                share.fileTypes << (file.isDirectory ? TransferFile::kDirectoryFileType : guessMimeType(file.path));
            }
            return share;
        });
    std::vector<MeasuredList> shares = co_await std::move(measuring);
    MeasuredList measured;
    measured.stamps.reserve(static_cast<size_t>(files.size()));
    measured.fileNames.reserve(files.size());
    measured.fileTypes.reserve(files.size());
    // The shares must be joined in the order of their ranges: later code uses one index for the
    // file, its stamp, its name and its announced id.
    for (MeasuredList &share : shares) {
        measured.total = addSaturating(measured.total, share.total);
        measured.stamps.insert(measured.stamps.end(), share.stamps.begin(), share.stamps.end());
        measured.fileNames.append(std::move(share.fileNames));
        measured.fileTypes.append(std::move(share.fileTypes));
    }
    co_return measured;
}

// One round's body, its entries written in shares on the workers and joined in list order: each share gives the text
// and the ids of its own entries.
QCoro::Task<PrepareBody> buildBody(QList<SendFile> files, SenderInfo self, bool compressed,
                                   std::shared_ptr<const MeasuredList> measured, std::optional<QString> hash)
{
    QCoro::Task<std::vector<PrepareBody>> writing =
        inShares(files.size(), kMinListShare, [files, measured, hash](qsizetype from, qsizetype to) {
            std::vector<TransferFile> entries;
            entries.reserve(static_cast<size_t>(to - from));
            qsizetype estimate = 0;
            for (qsizetype i = from; i < to; ++i) {
                TransferFile &file = entries.emplace_back();
                file.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                file.fileName = measured->fileNames[i];
                file.size = measured->stamps[static_cast<size_t>(i)].size;
                file.fileType = measured->fileTypes[i];
                // Each entry gets the same digest, so a hash may be given only for a list of a
                // single file, as prepareUpload does.
                file.sha256 = hash;
                file.relativePath = files[i].relativePath;
                // Summed first so that the text below can reserve its room once instead of growing
                // entry by entry.
                estimate += PrepareUploadEntries::estimatedBytes(file.id, file);
            }
            PrepareUploadEntries text;
            text.reserve(estimate);
            PrepareBody share;
            share.fileIds.reserve(entries.size());
            for (TransferFile &file : entries) {
                // The entry is written before its id is moved out on the next line; the other way
                // round it would be announced with an emptied id.
                text.append(file.id, file);
                share.fileIds.push_back(std::move(file.id));
            }
            share.text = text.take();
            return share;
        });
    std::vector<PrepareBody> shares = co_await std::move(writing);
    PrepareBody body;
    body.fileIds.reserve(static_cast<size_t>(files.size()));
    std::vector<QByteArray> parts;
    parts.reserve(shares.size());
    for (PrepareBody &share : shares) {
        std::move(share.fileIds.begin(), share.fileIds.end(), std::back_inserter(body.fileIds));
        parts.push_back(std::move(share.text));
    }
    // The sender, the joined entries and the compression flag make up the request only here, so
    // the workers need nothing but their own range.
    body.text = PrepareUploadRequest::encode(self, parts, compressed);
    co_return body;
}

// The receiving peer as this device sees it, without its look.
SenderInfo senderInfoOf(const DiscoveredDevice &target)
{
    PeerIdentity peer = target.identity();
    peer.avatarHash.clear();
    peer.emoji.clear();
    peer.colorTag.clear();
    return SenderInfo::of(std::move(peer), target.ip);
}

// Also used for a session that prepare-upload opened after its send was cancelled, when the
// control has no cancel URL.
QByteArray cancelUrlOf(const DiscoveredDevice &target, const QString &sessionId)
{
    return urlWithQuery(target.baseUrl(), kApi + QStringLiteral("/cancel"), {{QStringLiteral("sessionId"), sessionId}});
}

// An exception_ptr shows its type only when rethrown, hence the throw and catch. Types derived
// from StateError count too.
bool isStateError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StateError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Starts the reachability check of one round at once, so that it runs while the list is measured and the body is
// built; the peer sees it before the prepare-upload that waits for its answer.
std::shared_ptr<Completer<bool>> startReachability(const Core &core, const DiscoveredDevice &target)
{
    // Without a check in the options the built-in isReachable is used.
    const ReachabilityCheck reachable = core.reachable ? core.reachable : ReachabilityCheck(&isReachable);
    auto answer = std::make_shared<Completer<bool>>();
    // A QCoro task runs from the moment it is created, so the check is under way before anyone
    // awaits its answer.
    QCoro::Task<bool> check = reachable(target.ip, target.port, target.protocol);
    // The task and the completer are parameters, not captures: a coroutine copies its parameters
    // into its frame, while captures would die with the temporary lambda at the end of this
    // statement.
    spawn(kArea, [](QCoro::Task<bool> running, std::shared_ptr<Completer<bool>> answer) -> QCoro::Task<> {
        try {
            const bool reached = co_await std::move(running);
            answer->complete(reached);
        } catch (...) {
            // A check that throws fails the completer, so the exception surfaces in prepareUpload
            // where the answer is awaited.
            answer->fail(std::current_exception());
        }
    }(std::move(check), answer));
    return answer;
}

// Asks whether the peer answers /info at a base URL. It only helps to choose an error text, so its
// own failures become false and cannot replace the error being explained.
QCoro::Task<bool> infoAnswers(std::shared_ptr<HttpClient> http, QString baseUrl, std::chrono::milliseconds limit)
{
    try {
        auto probe =
            getWithTimeout(*http, SendCall::info, QUrl(baseUrl + kApi + QStringLiteral("/info")).toEncoded(), limit);
        const HttpClientResponse answer = co_await std::move(probe);
        co_return answer.status >= 200 && answer.status <= 299;
    } catch (...) {
        co_return false;
    }
}

// Runs `work` against the send's abort signal: the first to end decides. A lost race fails with "cancelled"; the
// work runs on, and `late` gets its value when it later succeeds (its failure is then ignored).
template <typename T> struct Race
{
    // Completed by whichever ends first, the work or the abort. After an abort the work completes
    // it a second time, so a repeated complete() has to be accepted.
    Completer<> settled;
    // At most one of value and error is set. When neither is set once `settled` completes, the
    // abort came first.
    std::optional<T> value;
    std::exception_ptr error;
    // Set when the waiting side has given up; from then on a value goes only to `late`.
    bool lost = false;
    std::function<void(const T &)> late;
};

// Spawned on its own and tied to the waiting side only through `race`, so it can finish long after
// raceAbort has thrown.
template <typename T> QCoro::Task<> runRaced(QCoro::Task<T> work, std::shared_ptr<Race<T>> race)
{
    try {
        T value = co_await std::move(work);
        if (race->lost) {
            // Runs inside the try: an exception from `late` ends in the catch below and is
            // dropped, because the race is already lost.
            if (race->late) {
                race->late(value);
            }
        } else {
            race->value = std::move(value);
        }
    } catch (...) {
        if (!race->lost) {
            race->error = std::current_exception();
        }
    }
    // Comes after the value or error is stored, since the waiting side reads them as soon as it
    // wakes.
    race->settled.complete();
}

template <typename T>
QCoro::Task<T> raceAbort(QCoro::Task<T> work, std::stop_token abort, std::function<void(const T &)> late = {})
{
    auto race = std::make_shared<Race<T>>();
    spawn(kArea, runRaced(std::move(work), race));
    // With the signal already fired there is nothing to wait for. The work has been started all
    // the same, and a value it gives later still goes to `late`.
    if (!abort.stop_requested()) {
        // If the stop is requested before the registration is done, the callback runs inside this
        // constructor, so no abort is missed. It stays registered until the block is left.
        std::stop_callback<std::function<void()>> onAbort(abort,
                                                          std::function<void()>([race] { race->settled.complete(); }));
        co_await race->settled.future();
        // A finished value wins even if the abort fired as well before this coroutine resumed.
        // Callers must therefore still look at the cancelled flag after a success, as runSend
        // does.
        if (race->value) {
            co_return std::move(*race->value);
        }
        if (race->error) {
            std::rethrow_exception(race->error);
        }
    }
    // No suspension lies between the checks above and these two assignments, so work that ends
    // later finds both set.
    race->lost = true;
    race->late = std::move(late);
    throw sendStopped(SendStop::cancelled);
}

QString statusBodyText(const QByteArray &body)
{
    return QString::fromUtf8(body);
}

// Builds the error for an answer that prepareUpload has no case for and returns it instead of
// throwing. Any status but 507 and 503 ends in the general text, a 204 included.
std::exception_ptr prepareStatusError(int status, const QByteArray &body, const QString &peer)
{
    if (status == 507) {
        return std::make_exception_ptr(noSpaceError(body, peer));
    }
    if (status == 503) {
        return std::make_exception_ptr(unavailableError(body, peer));
    }
    // The peer's text is put in last, so a "%1" inside it stays as it is and is not taken for a
    // place marker.
    return std::make_exception_ptr(
        StateError(QStringLiteral("prepare-upload failed: %1 %2").arg(status).arg(statusBodyText(body))));
}

// One round of the announcement: checks the peer, builds the body, posts it and turns the answer
// into session data or an exception. It runs under raceAbort, which may stop waiting for it but
// does not stop it, so it has to look at the abort signal itself.
QCoro::Task<PreparedUpload> prepareUpload(std::shared_ptr<Core> core, std::shared_ptr<SessionControl> control,
                                          SendRequest send, std::shared_ptr<const MeasuredList> measured,
                                          std::shared_ptr<Completer<bool>> reachability)
{
    const DiscoveredDevice &target = send.target;
    const qint64 total = measured->total;
    // The work before the announcement runs while the peer is checked; a peer that does not answer fails the send
    // at once, and what was started ends on its own.
    const bool hashed = send.files.size() == 1 && total <= kPreHashLimitBytes && !send.files.front().isDirectory;
    // Just one of the two starts here. A digest is part of the body, so the body of a lone small
    // file has to wait for it; any other list is written at once. `building` is set on both paths
    // before it is awaited.
    std::optional<QCoro::Task<QString>> hashing;
    std::optional<QCoro::Task<PrepareBody>> building;
    if (hashed) {
        hashing.emplace(sha256OfFile(send.files.front().path));
    } else {
        building.emplace(buildBody(send.files, send.self, send.compressed, measured, std::nullopt));
    }
    QCoro::Task<bool> answered = reachability->future();
    if (!co_await std::move(answered)) {
        throw StateError(peerUnreachableHelp(target));
    }
    if (hashed) {
        std::optional<QString> hash;
        try {
            // A file that cannot be hashed does not fail the send here: it is announced without a
            // digest.
            hash = co_await std::move(*hashing);
        } catch (...) {
            hash.reset();
        }
        building.emplace(buildBody(send.files, send.self, send.compressed, measured, std::move(hash)));
    }
    PrepareBody body = co_await std::move(*building);
    // The last point before the peer hears of the send. Without this check, a send cancelled while
    // its body was being built would still open a session and perhaps ask the peer's user.
    if (control->aborting()) {
        throw sendStopped(SendStop::cancelled);
    }
    const QString url = target.baseUrl() + kApi + QStringLiteral("/prepare-upload");
    logLine(kArea, QStringLiteral("POST prepare-upload → %1 (%2 archivo(s), %3 bytes)")
                       .arg(url)
                       .arg(send.files.size())
                       .arg(total));
    HttpClientRequest post = sendRequest(SendCall::prepareUpload, QUrl(url).toEncoded());
    post.body = std::move(body.text);
    post.headers.add(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    // An empty PIN counts as none. The flag goes into PinRequiredException on a 401, which is how
    // runSend can tell a rejected PIN from a missing one.
    const bool pinSent = send.pin && !send.pin->isEmpty();
    if (pinSent) {
        post.headers.add(QByteArrayLiteral("X-Tembrel-Pin"), send.pin->toUtf8());
    }
    // The time limit aborts the request, which closes the connection and so withdraws a consent wait on the peer.
    post.timeout = core->timings.prepareTimeout;
    // Each prepare-upload opens a session and may ask the peer's user: it is never sent twice.
    post.freshConnection = true;
    const auto call = core->http->start(std::move(post));
    const HttpClientResult result = co_await call->result();
    if (!result.ok()) {
        const HttpClientError &error = *result.error;
        // Thrown as an HttpFailure and not as a StateError, so that sendAndReport replaces it with
        // "cancelled" when the send was cancelled.
        if (error.kind == HttpClientErrorKind::Aborted) {
            throw HttpFailure(error);
        }
        if (error.kind == HttpClientErrorKind::TimedOut) {
            logLine(kArea, QStringLiteral("prepare-upload TIMEOUT (%1) → %2")
                               .arg(timeLimitText(core->timings.prepareTimeout), url));
            // The time limit alone does not say whether the peer is gone or its user just did not
            // answer; the probe's result goes into the help text.
            auto probe = infoAnswers(core->http, target.baseUrl(), core->timings.infoProbeTimeout);
            const bool info = co_await std::move(probe);
            throw StateError(prepareTimeoutHelp(target, info, core->timings.prepareTimeout));
        }
        if (error.osErrno != 0) {
            logLine(kArea, QStringLiteral("prepare-upload SOCKET ERROR → %1 errno=%2 %3")
                               .arg(url)
                               .arg(error.osErrno)
                               .arg(QString::fromStdString(std::generic_category().message(error.osErrno))));
        } else {
            logLine(kArea, QStringLiteral("prepare-upload CLIENT ERROR → %1 %2").arg(url, error.describe()));
        }
        if (!isConnectionFailure(error)) {
            // The connection stood; what came over it was wrong. A peer that serves the other scheme than the
            // one it announces fails exactly so.
            const QString announced = target.protocol == u"https" ? QStringLiteral("https") : QStringLiteral("http");
            const QString other = announced == u"https" ? QStringLiteral("http") : QStringLiteral("https");
            auto probe = infoAnswers(core->http, other + QStringLiteral("://%1:%2").arg(target.ip).arg(target.port),
                                     core->timings.infoProbeTimeout);
            const bool servesOther = co_await std::move(probe);
            throw StateError(prepareAnswerFailure(target, error, servesOther));
        }
        auto probe = infoAnswers(core->http, target.baseUrl(), core->timings.infoProbeTimeout);
        const bool info = co_await std::move(probe);
        // Either errno value leads to the same text as the kind Refused, so the kind alone does
        // not decide.
        if (error.kind == HttpClientErrorKind::Refused || error.osErrno == 61 || error.osErrno == 111) {
            throw StateError(connectionRefusedHelp(target, info));
        }
        throw StateError(prepareConnectionHelp(target, info, error.describe()));
    }
    const HttpClientResponse &answer = result.response;
    logLine(kArea,
            QStringLiteral("prepare-upload OK ← %1 (%2 bytes)").arg(answer.status).arg(utf16Length(answer.body)));
    // Only 200 is a success. A 401 is the one answer that runSend handles by asking for a PIN; the
    // others end the send.
    switch (answer.status) {
    case 401:
        throw PinRequiredException(target.displayName(), pinSent);
    case 403:
        throw StateError(t().queue.rejected_by(target.displayName()));
    case 200:
        // The ids go along in list order, and runSend relies on entries[i] of the result belonging
        // to files[i].
        co_return readPreparedUpload(answer.body, std::move(body.fileIds));
    default:
        std::rethrow_exception(prepareStatusError(answer.status, answer.body, target.displayName()));
    }
}

// Without a callback the answer holds no PIN, which makes runSend fail with the peer's refusal.
// The callback is held by value, so it lives until its answer has come.
QCoro::Task<PinAnswer> askForPin(PinPrompt prompt, bool wrongPin)
{
    if (!prompt) {
        co_return PinAnswer{};
    }
    auto answer = prompt(wrongPin);
    co_return co_await std::move(answer);
}

// Shared by the workers of one send: the files still to upload behind one cursor, the small ones read ahead, and the
// first failure.
struct WorkerPool
{
    // Jobs are moved out as they are taken, but the vector keeps its size: a job's position is
    // also its index in the read-ahead.
    std::vector<UploadJob> jobs;
    size_t cursor = 0;
    std::unique_ptr<SmallFileReadAhead> readAhead;
    // Doubles as the stop flag: workers look at it before they take another job.
    std::exception_ptr firstError;
};

// Uploads jobs one after another until none is left or the send stops. Failures are left in the
// pool instead of being thrown, so runSend can await each worker in turn and look at the outcome
// once.
QCoro::Task<> uploadWorker(std::shared_ptr<WorkerPool> pool, std::shared_ptr<SessionControl> control)
{
    while (true) {
        if (pool->firstError) {
            co_return;
        }
        if (control->cancelled) {
            pool->firstError = std::make_exception_ptr(sendStopped(SendStop::cancelled));
            co_return;
        }
        if (pool->cursor >= pool->jobs.size()) {
            co_return;
        }
        // Each job is taken once.
        const size_t index = pool->cursor++;
        UploadJob job = std::move(pool->jobs[index]);
        try {
            std::optional<ReadAheadFile> read;
            if (pool->readAhead) {
                auto taking = pool->readAhead->take(index);
                read = co_await std::move(taking);
            }
            auto upload = uploadFile(std::move(job), std::move(read));
            co_await std::move(upload);
        } catch (...) {
            if (!pool->firstError) {
                // Stored before the signal fires: the uploads it aborts fail too, and their errors
                // must not hide the cause. Only the first failure is kept and only it signals.
                pool->firstError = std::current_exception();
                control->signalAbort();
            }
            co_return;
        }
    }
}

// Carries a send from its first announcement to its completed event: rounds of prepare-upload
// until the peer accepts, then the job list, the shared upload data and the workers. Failures are
// thrown to sendAndReport, which reports them.
QCoro::Task<TransferSendCompleted> runSend(std::shared_ptr<Core> core, std::shared_ptr<SessionControl> control,
                                           QString sendId, SendRequest send,
                                           std::shared_ptr<const MeasuredList> measured,
                                           std::shared_ptr<Completer<bool>> firstReachability)
{
    const DiscoveredDevice target = send.target;
    std::optional<QString> pin = send.pin;
    int prompts = 0;
    PreparedUpload prepared;
    while (true) {
        std::exception_ptr refusal;
        bool wrongPin = false;
        try {
            SendRequest round = send;
            round.pin = pin;
            // A cancelled round may still succeed at the peer and open a session that no one will
            // use. This closes it, unless the client is closed by then.
            std::function<void(const PreparedUpload &)> cancelLate = [core, target](const PreparedUpload &late) {
                core->postCancel(cancelUrlOf(target, late.sessionId));
            };
            // The first round takes over the check that began with the measuring; the exchange
            // leaves null behind, so each later round starts its own.
            std::shared_ptr<Completer<bool>> reachability =
                firstReachability ? std::exchange(firstReachability, nullptr) : startReachability(*core, target);
            auto raced =
                raceAbort<PreparedUpload>(prepareUpload(core, control, std::move(round), measured, reachability),
                                          control->abortSignal.get_token(), std::move(cancelLate));
            prepared = co_await std::move(raced);
            break;
        } catch (const PinRequiredException &required) {
            // With the allowed number of prompts used up, the refusal itself becomes the failure
            // of the send.
            if (prompts >= kMaxPinPrompts) {
                throw;
            }
            wrongPin = required.wrongPin();
            // Kept for after the handler, because C++ does not allow co_await inside a catch block
            // and asking for the PIN has to suspend.
            refusal = std::current_exception();
        }
        // Raced so that a cancel ends the send while the prompt is still open. A PIN entered after
        // that is dropped.
        auto asked = raceAbort<PinAnswer>(askForPin(send.onPin, wrongPin), control->abortSignal.get_token());
        const PinAnswer answer = co_await std::move(asked);
        if (!answer.pin || answer.pin->isEmpty()) {
            std::rethrow_exception(refusal);
        }
        pin = answer.pin;
        // Only the times the user was asked count. A kept PIN is offered only to a request sent without one, so
        // the round after it always counts: the loop stays bounded whatever the callback answers.
        if (answer.prompted || wrongPin) {
            ++prompts;
        }
    }

    // From here on cancel() can tell the peer itself. A cancel that came earlier found no URL, so
    // the check below sends the notice in its place.
    control->cancelUrl = cancelUrlOf(target, prepared.sessionId);
    if (control->cancelled) {
        core->postCancel(*control->cancelUrl);
        throw sendStopped(SendStop::cancelled);
    }

    // Folder entries were announced with size 0 and are never uploaded.
    auto pool = std::make_shared<WorkerPool>();
    pool->jobs.reserve(static_cast<size_t>(send.files.size()));
    const QList<SendFile> &files = send.files;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const SendFile &file = files[i];
        if (file.isDirectory) {
            continue;
        }
        // Indexed by the place in the full list, folders included, not by the place among the
        // jobs: for a folder, a and b, job 0 is a, with entries[1] and stamps[1]. The null send is
        // filled in below, once the shared data exists.
        FileEntry &entry = prepared.entries[static_cast<size_t>(i)];
        pool->jobs.push_back(UploadJob{nullptr, file, measured->stamps[static_cast<size_t>(i)], std::move(entry.fileId),
                                       std::move(entry.token)});
    }
    // A limit of 4 with 2 jobs gives 2 workers, and a limit of 0 with 5 jobs gives 1. A list of
    // folders alone gives 0, and the send completes without uploading.
    const int workerCount = std::min(std::max(send.parallelLimit, 1), static_cast<int>(pool->jobs.size()));
    std::vector<SmallFileReadAhead::Source> small;
    small.reserve(pool->jobs.size());
    for (size_t i = 0; i < pool->jobs.size(); ++i) {
        const UploadJob &job = pool->jobs[i];
        if (SmallFileReadAhead::takes(job.stamp.size)) {
            // The index is the job's place in the pool, the one uploadWorker passes to take(). It
            // must rise from entry to entry, because take() finds it by binary search.
            small.push_back({i, job.file.path, job.stamp});
        }
    }
    // Read-ahead and uploads charge the same budget; without small files nothing is set aside for
    // reading ahead. This has to come before `small` is moved away below.
    const auto buffers = std::make_shared<SendBufferBudget>(kSendBufferBudgetBytes, workerCount,
                                                            small.empty() ? 0 : kSendReadAheadBytes);
    // One constant record for all jobs of the send. Its progress callback holds the Core, so
    // uploads can still report after the client object is gone.
    const auto shared = std::make_shared<const UploadSend>(UploadSend{
        core->http, core->timings, control, target, prepared.sessionId, sessionUploadUrl(target, prepared.sessionId),
        sendId, [core](const TransferSendProgress &event) { core->progress.add(event); }, buffers});
    for (UploadJob &job : pool->jobs) {
        job.send = shared;
    }
    if (!small.empty()) {
        pool->readAhead = std::make_unique<SmallFileReadAhead>(std::move(small), buffers);
    }
    std::vector<QCoro::Task<>> workers;
    for (int i = 0; i < workerCount; ++i) {
        // Each worker runs up to its first suspension as it is created, so the uploads overlap
        // although the loop below awaits them one by one.
        workers.push_back(uploadWorker(pool, control));
    }
    // All workers are awaited even after a failure, so that no upload of this send is still
    // running when its control is removed.
    for (QCoro::Task<> &worker : workers) {
        co_await std::move(worker);
    }
    core->peakSendBuffers = std::max(core->peakSendBuffers, buffers->peakHeld());
    if (pool->firstError) {
        std::rethrow_exception(pool->firstError);
    }
    // Catches a cancel that came while the last uploads were finishing, when no worker looked at
    // the flag again.
    if (control->cancelled) {
        throw sendStopped(SendStop::cancelled);
    }
    TransferSendCompleted done{sendId};
    core->completed.add(done);
    co_return done;
}

// Wraps runSend with the bookkeeping and the events of a send. Once the started event is out, a
// success gives a completed event and a failure a failed one; an error before that, such as a
// closed client, is only thrown.
QCoro::Task<TransferSendCompleted> sendAndReport(std::shared_ptr<Core> core, SendRequest send)
{
    if (core->closed) {
        throw StateError(QStringLiteral("send client closed"));
    }
    const QString sendId = core->ids.next();
    auto control = std::make_shared<SessionControl>();
    core->controls[sendId] = control;
    auto done = std::make_shared<Completer<>>();
    core->running.push_back(done);
    // Its destructor runs on every way out of the coroutine, exceptions included, so no ended send
    // stays in the maps or keeps close() waiting. The reference holds because the `core` parameter
    // outlives the local variables.
    struct EndOfSend
    {
        Core &core;
        QString sendId;
        std::shared_ptr<Completer<>> done;
        ~EndOfSend()
        {
            core.controls.erase(sendId);
            std::erase(core.running, done);
            // Comes last, so that whoever waits for the send finds it already removed from both
            // containers.
            done->complete();
        }
    } endOfSend{*core, sendId, done};

    // The peer is checked while the list is measured.
    std::shared_ptr<Completer<bool>> reachability = startReachability(*core, send.target);
    QCoro::Task<MeasuredList> measuring = measureList(send.files);
    // A cancel during the measuring is not raced here, but it is not lost: the abort signal stays
    // fired, and the first raceAbort in runSend gives up at once.
    const auto measured = std::make_shared<const MeasuredList>(co_await std::move(measuring));
    const QList<SendFile> &files = send.files;
    QStringList displayNames;
    displayNames.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        // A file from a folder is shown with its path inside that folder, any other by its plain
        // name.
        displayNames << files[i].relativePath.value_or(measured->fileNames[i]);
    }
    core->started.add({sendId, senderInfoOf(send.target), measured->fileNames, displayNames, measured->total});

    std::exception_ptr failure;
    try {
        // `send` is moved away here, so the reference `files` must not be used below this line.
        auto running = runSend(core, control, sendId, std::move(send), measured, std::move(reachability));
        co_return co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // The peer still holds the session open and is told to drop it. After a cancel it has already
    // been told, by cancel() or by runSend, so no second notice is sent.
    if (control->cancelUrl && !control->cancelled) {
        core->postCancel(*control->cancelUrl);
    }
    // Aborting a request can surface as a transport error; for a cancelled send that becomes
    // "cancelled". A StateError keeps its own text.
    if (control->cancelled && !isStateError(failure)) {
        failure = std::make_exception_ptr(sendStopped(SendStop::cancelled));
    }
    core->failed.add({errorText(failure), sendId});
    std::rethrow_exception(failure);
}

// Returns when all sends have ended or the limit has passed, whichever comes first. Sends that are
// still running are not stopped here; the caller has aborted them before.
QCoro::Task<> waitAtMost(std::vector<std::shared_ptr<Completer<>>> sends, std::chrono::milliseconds limit)
{
    auto all = std::make_shared<Completer<>>();
    QTimer timer;
    timer.setSingleShot(true);
    // Timer and waiter complete the same completer, so it may be completed twice. The timer is a
    // local of the coroutine and stops when the coroutine ends.
    QObject::connect(&timer, &QTimer::timeout, &timer, [all] { all->complete(); });
    timer.start(limit);
    spawn(kArea,
          [](std::vector<std::shared_ptr<Completer<>>> sends, std::shared_ptr<Completer<>> all) -> QCoro::Task<> {
              // Awaiting one by one takes no longer than the slowest send, since those that have
              // ended answer at once.
              for (const auto &send : sends) {
                  co_await send->future();
              }
              all->complete();
          }(std::move(sends), all));
    co_await all->future();
}

} // namespace

TransferClient::TransferClient(TransferClientOptions options) : m_core(std::make_shared<Core>(std::move(options)))
{
}

// Does not wait for running sends: they are aborted and end by themselves on the Core they hold.
// To let them end first, await close() before destroying the client.
TransferClient::~TransferClient()
{
    m_core->shutDown();
}

// The send begins with the call itself, since a QCoro task runs on creation. The task holds the
// Core and its own copies of the arguments, not the client.
QCoro::Task<TransferSendCompleted> TransferClient::sendFiles(QList<SendFile> files, DiscoveredDevice target,
                                                             bool compressed, int parallelLimit,
                                                             std::optional<QString> pin, PinPrompt onPin,
                                                             SenderInfo self)
{
    return sendAndReport(m_core, SendRequest{std::move(files), std::move(target), compressed, parallelLimit,
                                             std::move(pin), std::move(onPin), std::move(self)});
}

void TransferClient::pause(const QString &sendId)
{
    SessionControl *control = m_core->control(sendId);
    // A second pause is ignored: a new signal would replace the one that paused uploads are
    // waiting on, and resume would not wake them. Each new pause needs a fresh source, because a
    // stop source fires only once.
    if (control && !control->cancelled && !control->paused) {
        control->paused = true;
        control->resumeSignal.emplace();
    }
}

void TransferClient::resume(const QString &sendId)
{
    SessionControl *control = m_core->control(sendId);
    if (control && control->paused) {
        // Cleared before the signal fires, so that the uploads it wakes see the send as running.
        control->paused = false;
        control->fireResume();
    }
}

// Works in every phase of a send: before the session exists the peer cannot be told, and runSend
// does it later if a session still comes about.
void TransferClient::cancel(const QString &sendId)
{
    SessionControl *control = m_core->control(sendId);
    if (!control) {
        return;
    }
    control->cancelled = true;
    control->fireResume();
    if (control->cancelUrl) {
        m_core->postCancel(*control->cancelUrl);
    }
    // Last, because what it wakes may end the send and drop the map's entry for this control;
    // nothing here reads the control afterwards.
    control->signalAbort();
}

// An ended or unknown send gives the default state, so the caller cannot tell the two apart.
SendControlState TransferClient::controlState(const QString &sendId) const
{
    const SessionControl *control = m_core->control(sendId);
    return control ? SendControlState{control->cancelled, control->paused} : SendControlState{};
}

QCoro::Task<> TransferClient::close()
{
    // The coroutine's own hold on the Core: the client may be destroyed during the wait below, so
    // no member is touched after this line.
    const auto core = m_core;
    // A second call returns at once, even while the first is still waiting for its sends.
    if (core->closed) {
        co_return;
    }
    // Set before the abort, so that sends ending because of it post no cancel notices and no new
    // send gets in.
    core->closed = true;
    core->abortAll();
    if (!core->running.empty()) {
        // Gets a copy of the list, because each send removes itself from `running` as it ends.
        auto waiting = waitAtMost(core->running, core->timings.closeWait);
        co_await std::move(waiting);
    }
    // Only after the wait, so that the aborted sends can still put their failed events on open
    // streams.
    core->shutDown();
}

// Stays 0 until a first send has got through its upload stage, well or not; a send still running
// is not included.
qint64 TransferClient::peakSendBufferBytes() const
{
    return m_core->peakSendBuffers;
}

EventStream<TransferSendStarted> TransferClient::started() const
{
    return m_core->started.stream();
}

EventStream<TransferSendProgress> TransferClient::progress() const
{
    return m_core->progress.stream();
}

EventStream<TransferSendCompleted> TransferClient::completed() const
{
    return m_core->completed.stream();
}

EventStream<TransferSendFailed> TransferClient::failed() const
{
    return m_core->failed.stream();
}

} // namespace tembrel
