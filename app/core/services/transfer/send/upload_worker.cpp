/*
 * Uploads one file of a send, attempt after attempt, until the peer accepts it or a failure is
 * final. uploadFile drives the loop, and the type of exception that leaves uploadAttempt decides
 * what follows: StateError and FileSystemError end the file, ResumeFrom starts again at once from
 * the peer's offset, and anything else waits and then asks the peer how much it holds. Within an
 * attempt, the body, the watchdog timer and its probes share one AttemptState, whose stop signal
 * drops the request. Pause, cancel and abort come from the send's SessionControl and take
 * precedence over whatever error they cause.
 */
#include "core/services/transfer/send/upload_worker.h"

#include "core/i18n/locale_settings.h"
#include "core/services/transfer/files/file_reading.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/send/send_failure_texts.h"
#include "core/services/transfer/send/send_requests.h"
#include "core/services/transfer/send/sent_file_naming.h"
#include "core/services/transfer/send/upload_piece_reader.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"
#include "platform/async/sleep.h"
#include "platform/errors/error_text.h"
#include "platform/http/client/http_client.h"
#include "platform/json/json.h"
#include "platform/log/log.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("transfer");
const QString kUploadPath = QStringLiteral("/api/tembrel/v1/upload");
const QString kStatusPath = QStringLiteral("/api/tembrel/v1/upload-status");

// A byte count from the receiver's answer: any JSON number, its fraction dropped, held within the 64-bit range (a
// conversion from beyond it would be undefined).
qint64 receivedCount(const Json &number)
{
    // Whole numbers that fit are taken exactly; going through double would round counts above
    // 2^53.
    if (const std::optional<qint64> whole = json::asInt64(number))
        return *whole;
    // An unsigned number that did not fit above lies past the signed range.
    if (number.is_number_unsigned())
        return std::numeric_limits<qint64>::max();
    const double value = std::trunc(number.get<double>());
    constexpr double kBeyond = 9223372036854775808.0; // 2^63, the first value past the range
    if (value >= kBeyond)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself still fits, so only values below it are held. For example 1500.9 gives 1500,
    // and -1e300 gives the minimum.
    if (value < -kBeyond)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Retryable outcomes of one attempt; they never reach the user as such.
class ResumeFrom : public std::runtime_error
{
public:
    explicit ResumeFrom(qint64 received)
        : std::runtime_error(QStringLiteral("offset_mismatch: receiver has %1 B").arg(received).toStdString()),
          received(received)
    {
    }
    // The peer's count as it came, possibly negative or past the file's size; uploadFile clamps it
    // before use.
    qint64 received;
};

// The watchdog dropped the attempt without finding an error of its own. Not a StateError, so
// uploadFile retries it; once the retries are spent, isConnectionLoss turns it into the
// "connection lost" text.
class StalledUpload : public std::runtime_error
{
public:
    explicit StalledUpload(const QString &peer)
        : std::runtime_error(QStringLiteral("upload stalled: %1 stopped answering").arg(peer).toStdString())
    {
    }
};

// An answer that may differ next time: a 500, or a 409 because another upload of the file is in
// the way. uploadFile retries it after a backoff and counts it as an attempt.
class TransientStatus : public std::runtime_error
{
public:
    TransientStatus(int status, const QByteArray &body)
        : std::runtime_error(
              QStringLiteral("upload answered %1 %2").arg(status).arg(QString::fromUtf8(body)).toStdString())
    {
    }
};

// What one status query says about the session. An error ends the attempt for good, not reachable
// without an error is a miss, and reachable means that the peer answered, whatever the status.
struct Probe
{
    bool reachable = false;
    std::optional<StateError> error;
    // None when the answer does not say; that counts as alive, and only an explicit false is a
    // miss.
    std::optional<bool> active;
};

// Shared by one attempt's body, its answer and its watchdog; times are on the attempt's clock.
struct AttemptState
{
    QElapsedTimer clock;
    // Stops the HTTP call and any probe still running. It is also requested at the normal end of
    // an attempt, so by itself it does not mean failure.
    std::stop_source abortSignal;
    std::optional<StateError> abortError;
    // Milliseconds since the attempt began, when a piece was last taken, a pause ended or a probe
    // found the session alive. 0 stands for the start, so an attempt that gets nowhere is still
    // measured.
    qint64 lastActivity = 0;
    bool bodyDone = false;
    qint64 bodyDoneAt = 0;
    // Holds back further probes while one is out, so a slow peer is not counted several times for
    // one silence.
    bool probePending = false;
    int unreachableMisses = 0;
    int inactiveMisses = 0;

    qint64 now() const { return clock.elapsed(); }
    void abortAttempt(std::optional<StateError> error = std::nullopt)
    {
        // The first abort wins. The error is stored before the stop is requested, because stop
        // callbacks run inside request_stop and whoever wakes must find it there.
        if (!abortSignal.stop_requested()) {
            abortError = std::move(error);
            abortSignal.request_stop();
        }
    }
};

Json objectOf(const QByteArray &body)
{
    // Anything but a JSON object becomes an empty one, so callers look up keys without checking
    // and simply find none.
    auto parsed = json::parse(body);
    return parsed && parsed->is_object() ? std::move(*parsed) : Json::object();
}

QString peerOf(const UploadJob &job)
{
    return job.send->target.displayName();
}

QString fileNameOf(const UploadJob &job)
{
    return fileNameOfPath(job.file.path);
}

QByteArray statusUrl(const UploadJob &job)
{
    return urlWithQuery(job.send->target.baseUrl(), kStatusPath,
                        {{QStringLiteral("sessionId"), job.send->sessionId},
                         {QStringLiteral("fileId"), job.fileId},
                         {QStringLiteral("token"), job.token}});
}

void throwIfStopped(const SessionControl &control)
{
    // Cancelled comes first: a send that is both cancelled and aborting is reported as cancelled.
    if (control.cancelled) {
        throw sendStopped(SendStop::cancelled);
    }
    if (control.aborting()) {
        throw sendStopped(SendStop::aborted);
    }
}

// Completes when any of the signals fires (at once when one already has).
QCoro::Task<> waitForAny(std::vector<std::stop_token> signals)
{
    Completer<> fired;
    // Declared after `fired`, so the callbacks are unregistered before the completer they refer to
    // is destroyed. Each is held by pointer because a stop_callback can be neither copied nor
    // moved.
    std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> callbacks;
    for (const std::stop_token &signal : signals) {
        callbacks.push_back(std::make_unique<std::stop_callback<std::function<void()>>>(
            signal, std::function<void()>([&fired] { fired.complete(); })));
    }
    co_await fired.future();
}

// An answer over its cap would come again on a retry: it ends the file.
StateError answerTooLarge(const UploadJob &job)
{
    return StateError(t().transfer_errors.upload_answer_too_large(peerOf(job)));
}

bool isTooLarge(const HttpClientError &error)
{
    return error.kind == HttpClientErrorKind::BodyTooLarge;
}

// The peer's upload-status answer for the file; a stop requested on any of `abort` ends it at once.
QCoro::Task<HttpClientResponse> statusAnswer(UploadJob job, std::vector<std::stop_token> abort)
{
    try {
        auto query = getWithTimeout(*job.send->http, SendCall::uploadStatus, statusUrl(job),
                                    job.send->timings.statusQueryTimeout, std::move(abort));
        co_return co_await std::move(query);
    } catch (const HttpFailure &failure) {
        if (isTooLarge(failure.error())) {
            throw answerTooLarge(job);
        }
        throw;
    }
}

// Its error types matter to uploadFile: a session that is over, a 403 or an oversized answer is a
// StateError and ends the file, while any other status or an unreadable body is a plain error that
// uses up one retry.
QCoro::Task<qint64> queryReceivedBytes(UploadJob job)
{
    // A cancel, or another file's failure, ends the query at once rather than after its time limit.
    auto query = statusAnswer(job, {job.send->control->abortSignal.get_token()});
    const HttpClientResponse answer = co_await std::move(query);
    if (auto over = sessionOverError(answer.status, answer.body, peerOf(job))) {
        throw *over;
    }
    if (answer.status == 403) {
        throw StateError(QStringLiteral("upload-status rejected: 403 ") + QString::fromUtf8(answer.body));
    }
    if (answer.status != 200) {
        throw std::runtime_error(QStringLiteral("upload-status answered %1").arg(answer.status).toStdString());
    }
    std::string reason;
    const auto parsed = json::parse(answer.body, &reason);
    if (!parsed) {
        throw std::runtime_error("upload-status: " + reason);
    }
    const auto received = parsed->is_object() ? parsed->find("received") : parsed->end();
    if (received == parsed->end() || !received->is_number()) {
        throw std::runtime_error("upload-status: missing \"received\"");
    }
    co_return receivedCount(*received);
}

// Dropped as soon as the attempt ends or the send stops.
QCoro::Task<Probe> probeSession(UploadJob job, std::stop_token attemptAbort)
{
    HttpClientResponse answer;
    try {
        auto query = statusAnswer(job, {std::move(attemptAbort), job.send->control->abortSignal.get_token()});
        answer = co_await std::move(query);
    } catch (const StateError &tooLarge) {
        co_return Probe{false, tooLarge, std::nullopt};
    } catch (...) {
        // A timeout, a refused connection or an aborted query all read as "not reachable";
        // handleProbe ignores the result if the attempt has been aborted meanwhile.
        co_return Probe{};
    }
    if (auto over = sessionOverError(answer.status, answer.body, peerOf(job))) {
        co_return Probe{false, std::move(over), std::nullopt};
    }
    co_return Probe{true, std::nullopt, json::looseBool(objectOf(answer.body), "active")};
}

// Turns a probe into a verdict. Misses are counted in two separate rows, peer silent and session
// inactive, and either row reaching kWatchdogMisses drops the attempt so that it is retried. While
// the send is paused, neither row grows.
void handleProbe(AttemptState &state, const Probe &probe, bool paused, const UploadJob &job)
{
    // The attempt ended while the probe was out; its failure may be just the effect of that stop.
    if (state.abortSignal.stop_requested()) {
        return;
    }
    if (probe.error) {
        state.abortAttempt(probe.error);
        return;
    }
    // Compares with false on purpose: `active` is optional, and a missing value must not count as
    // inactive.
    if (probe.reachable && !paused && probe.active == false) {
        if (++state.inactiveMisses >= kWatchdogMisses) {
            state.abortAttempt();
            return;
        }
    }
    // A sign of life restarts the stall limit, so the next probe comes a full limit later. An
    // inactive answer also gets here but keeps its own count, which only an answer without
    // `active: false` clears.
    if (probe.reachable || paused) {
        state.unreachableMisses = 0;
        if (probe.active != false) {
            state.inactiveMisses = 0;
        }
        state.lastActivity = state.now();
        return;
    }
    // lastActivity stays as it is, so the next watchdog tick probes again at once instead of
    // waiting out another stall limit.
    if (++state.unreachableMisses < kWatchdogMisses) {
        return;
    }
    logLine(kArea, QStringLiteral("upload of \"%1\" stalled and %2 does not answer — dropping the connection to resume")
                       .arg(fileNameOf(job), peerOf(job)));
    state.abortAttempt();
}

// Spawned on its own, so it may outlive the attempt: it shares the state and holds a copy of the
// job. `paused` is the value from the tick that started it, not the one at the answer.
QCoro::Task<> runProbe(std::shared_ptr<AttemptState> state, UploadJob job, bool paused)
{
    auto probing = probeSession(job, state->abortSignal.get_token());
    const Probe probe = co_await std::move(probing);
    handleProbe(*state, probe, paused, job);
    state->probePending = false;
}

void watchdogTick(const std::shared_ptr<AttemptState> &state, const UploadJob &job)
{
    if (state->abortSignal.stop_requested() || state->probePending) {
        return;
    }
    const qint64 now = state->now();
    // A limit on the wait for the answer as a whole. Probes that find the session alive do not
    // extend it, as it runs from the end of the body and not from the last activity.
    if (state->bodyDone && now - state->bodyDoneAt > job.send->timings.answerWaitAfterBody.count()) {
        state->abortAttempt();
        return;
    }
    const bool paused = job.send->control->paused;
    // While paused, or with the body handed over, silence is expected, so the idle limit applies
    // instead of the sending one.
    const auto limit =
        paused || state->bodyDone ? job.send->timings.stallWhileIdle : job.send->timings.stallWhileSending;
    if (now - state->lastActivity >= limit.count()) {
        state->probePending = true;
        spawn(kArea, runProbe(state, job, paused));
    }
}

// Picks the exception type, and with it uploadFile's reaction: StateError is final, ResumeFrom
// retries at once and TransientStatus retries after a backoff. The session-over check comes first,
// since no retry can help then.
std::exception_ptr statusError(int status, const QByteArray &body, const UploadJob &job)
{
    if (auto over = sessionOverError(status, body, peerOf(job))) {
        return std::make_exception_ptr(*over);
    }
    const Json object = objectOf(body);
    const QString error = json::looseText(object, "error").value_or(QString());
    // A 409 with any other reason, or an offset mismatch without a numeric count, falls through to
    // the default below and ends the file.
    if (status == 409) {
        const auto received = object.find("received");
        if (error == u"offset_mismatch" && received != object.end() && received->is_number()) {
            return std::make_exception_ptr(ResumeFrom(receivedCount(*received)));
        }
        if (error == u"superseded" || error == u"upload_in_progress") {
            return std::make_exception_ptr(TransientStatus(status, body));
        }
    }
    const QString text = QString::fromUtf8(body);
    switch (status) {
    case 413:
        return std::make_exception_ptr(StateError(t().transfer_errors.size_exceeded(peerOf(job))));
    case 422:
        return std::make_exception_ptr(StateError(QStringLiteral("sha256_mismatch (server rejected file): ") + text));
    case 500:
        return std::make_exception_ptr(TransientStatus(status, body));
    default:
        return std::make_exception_ptr(StateError(QStringLiteral("upload failed: %1 %2").arg(status).arg(text)));
    }
}

bool isConnectionLoss(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StalledUpload &) {
        return true;
    } catch (const HttpFailure &failure) {
        const HttpClientError &e = failure.error();
        return e.kind == HttpClientErrorKind::TimedOut || e.kind == HttpClientErrorKind::ConnectTimedOut ||
               e.osErrno == 60 || e.osErrno == 110;
    } catch (...) {
        return false;
    }
}

StateError describeUploadFailure(const std::exception_ptr &error, const UploadJob &job)
{
    if (isConnectionLoss(error)) {
        return StateError(t().transfer_errors.connection_lost(peerOf(job)));
    }
    // The details go only to the log; the user gets a general text that names the peer.
    logLine(kArea, QStringLiteral("upload to %1 gave up: %2").arg(job.send->target.baseUrl(), errorText(error)));
    return StateError(t().transfer_errors.upload_failed(peerOf(job)));
}

// Fails when the file no longer matches what was measured at the start of the send.
void throwIfChanged(const StampCheck &check, const UploadJob &job)
{
    switch (check.result) {
    case StampCheck::Result::Unchanged:
        return;
    case StampCheck::Result::Gone:
        throw StateError(t().transfer_errors.file_gone(fileNameOf(job)));
    case StampCheck::Result::Changed:
        throw fileChangedError(fileNameOf(job), job.stamp.size, check.length);
    }
}

void verifyUnchanged(const UploadPieceReader &reader, const UploadJob &job)
{
    throwIfChanged(reader.check(job.stamp), job);
}

// The failure of an attempt that its watchdog dropped: the session-over error it found, else a stall to retry.
[[noreturn]] void throwAttemptAbort(const AttemptState &state, const UploadJob &job)
{
    if (state.abortError) {
        throw *state.abortError;
    }
    throw StalledUpload(peerOf(job));
}

// Returns once the send is not paused, or once `stopped` answers true. Checked again after every wake: the waiter
// resumes a turn after the resume, and a pause made in that turn must hold the body back too.
QCoro::Task<> holdWhilePaused(std::shared_ptr<const SessionControl> control, std::shared_ptr<AttemptState> state,
                              std::function<bool()> stopped)
{
    while (control->paused && !stopped()) {
        // A stop token that has fired stays fired, so the list is built anew in each round from
        // the control's current resume signal. Without the two abort signals, a cancel during a
        // pause would not wake the upload.
        std::vector<std::stop_token> wake{state->abortSignal.get_token(), control->abortSignal.get_token()};
        if (control->resumeSignal) {
            wake.push_back(control->resumeSignal->get_token());
        }
        auto waking = waitForAny(std::move(wake));
        co_await std::move(waking);
        // The time spent paused must not count as a stall once sending goes on.
        state->lastActivity = state->now();
    }
}

// Makes one request for the bytes from `offset` on. Returns only when the peer answered 200 and
// any digest it sent matches the file; every other end is an exception that uploadFile sorts by
// type.
QCoro::Task<> uploadAttempt(UploadJob job, qint64 offset, std::optional<ReadAheadFile> readAhead)
{
    const qint64 size = job.stamp.size;
    const QString fileName = fileNameOf(job);
    const QString displayName = job.file.relativePath.value_or(fileName);
    SessionControl &control = *job.send->control;
    // Shared, because a probe spawned by the watchdog can still be running when this attempt is
    // gone.
    auto state = std::make_shared<AttemptState>();
    state->clock.start();
    // Watches the attempt from its start: a small body held back by a pause before its request keeps the session
    // alive on the peer through the probes, as a streamed body paused part-way does.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog,
                     [state, &job] { guard(kArea, [&] { watchdogTick(state, job); }); });
    watchdog.start(job.send->timings.watchdogPeriod);

    HttpClientRequest request = sendRequest(SendCall::upload, job.send->uploadUrl);
    appendQuery(request.url, "fileId", job.fileId);
    appendQuery(request.url, "token", job.token);
    appendQuery(request.url, "offset", QString::number(offset));
    request.headers.add(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream"));
    const UploadBufferLayout &layout = job.send->buffers->layout();
    // Measured on the rest, not on the whole file: a large file resumed near its end is also sent
    // from memory.
    const bool inMemory = size - offset <= kInMemoryBodyBytes;
    if (offset > 0 || !inMemory) {
        readAhead.reset(); // what was read ahead is a whole small file from its start
    }

    std::optional<UploadPieceReader> reader;
    const auto stopped = [&] { return state->abortSignal.stop_requested() || control.cancelled || control.aborting(); };
    if (readAhead) {
        // A failure met while reading ahead is thrown here, so uploadFile treats it just like a
        // failed open in this attempt.
        if (readAhead->failure) {
            std::rethrow_exception(readAhead->failure);
        }
        throwIfChanged(readAhead->check, job);
        request.body = readAhead->bytes;
    } else {
        reader.emplace(job.file.path, size, offset, job.send->buffers);
    }
    if (inMemory) {
        // The whole rest of the file, every byte hashed, checked against the stamp before anything is sent.
        while (reader) {
            // Skipped for a file that was read ahead: it has no reader, and its bytes are already
            // in the body.
            auto next = reader->next();
            const UploadPieceReader::Piece piece = co_await std::move(next);
            if (piece.bytes.isEmpty()) {
                // An empty piece before the size means the file shrank: with a size of 1000 and an
                // empty piece at 600, the error reports 600 as the length found.
                if (piece.start < size) {
                    throw fileChangedError(fileName, size, piece.start);
                }
                verifyUnchanged(*reader, job);
                break;
            }
            request.body.append(piece.bytes); // the one piece of a small body is shared, not copied
        }
        auto holding = holdWhilePaused(job.send->control, state, stopped);
        co_await std::move(holding);
        // The hold does not say why it ended, so both causes are checked: first a stop of the
        // whole send, then a drop by the watchdog.
        throwIfStopped(control);
        if (state->abortSignal.stop_requested()) {
            throwAttemptAbort(*state, job);
        }
    } else {
        request.streamBody = true;
        // The length is announced before the file has been read to its end; for a 10,000,000-byte
        // file resumed at 4,000,000 it is 6,000,000.
        request.bodyLength = size - offset;
        request.bodyBufferBytes = layout.requestBufferBytes;
        request.uploadBufferBytes = layout.curlBufferBytes;
    }
    // Curl's send buffer lives as long as a streamed request; the bytes waiting for it are the reader's pieces.
    const BudgetCharge curlBufferCharge(job.send->buffers, inMemory ? 0 : layout.curlBufferBytes);
    const auto call = job.send->http->start(std::move(request));
    // Ends last, once the callbacks below are gone: a callback that a stop runs costs a system call (its wake-up),
    // and the call is dropped here anyway.
    struct EndOfAttempt
    {
        AttemptState &state;
        HttpCall &call;
        ~EndOfAttempt()
        {
            call.abort();
            // Ends a probe still in flight and makes handleProbe ignore its result. After an
            // earlier abort this does nothing, so the stored error stays.
            state.abortAttempt();
        }
    } endOfAttempt{*state, *call};
    // Either signal drops the request and its connection.
    const auto dropCall = [call] { call->abort(); };
    // A callback on a token that is already stopped runs during its construction, so a stop
    // requested before this point still drops the call.
    std::stop_callback<std::function<void()>> onAttemptAbort(state->abortSignal.get_token(), dropCall);
    std::stop_callback<std::function<void()>> onSendAbort(control.abortSignal.get_token(), dropCall);

    bool gaveUp = false;
    const auto receiverGaveUp = [&] {
        // Stays true once set. A call that finished before the whole body went out means the peer
        // answered early; the loop then stops sending and that answer is read below.
        gaveUp = gaveUp || call->isFinished() || stopped();
        return gaveUp;
    };

    // For a body in memory this is already the size, so the loop goes straight to its closing
    // branch and writes nothing.
    qint64 position = inMemory ? size : offset; // the end of what was handed to the request
    qint64 sent = offset;
    // Negative until the first report, so the first piece is reported at once, whatever the
    // interval.
    qint64 lastProgress = -1;
    bool verified = inMemory;
    bool hashed = inMemory; // the reader has given its end: the digest is ready
    QElapsedTimer sendClock;
    const auto speed = [&](qint64 bytes, const QElapsedTimer &clock) {
        // Bytes per second, or 0 before any time has passed: 5,000,000 bytes in 2000 ms give
        // 2,500,000. Callers pass only the bytes of this attempt, so a resume does not inflate the
        // speed.
        const qint64 elapsed = clock.isValid() ? clock.elapsed() : 0;
        return elapsed > 0 ? static_cast<double>(bytes) * 1000.0 / static_cast<double>(elapsed) : 0.0;
    };
    while (true) {
        if (position >= size) {
            if (!hashed) {
                // The end of the reading: every byte is hashed.
                auto next = reader->next();
                // The digest is complete only after the empty piece at the end has been taken, so
                // that piece is fetched although it brings no bytes.
                const UploadPieceReader::Piece end = co_await std::move(next);
                if (end.start < size) {
                    throw fileChangedError(fileName, size, end.start);
                }
                hashed = true;
            }
            if (!verified) {
                verifyUnchanged(*reader, job);
            }
            state->bodyDone = true;
            state->bodyDoneAt = state->lastActivity = state->now();
            break;
        }
        if (receiverGaveUp()) {
            break;
        }
        auto next = reader->next();
        const UploadPieceReader::Piece piece = co_await std::move(next);
        if (piece.bytes.isEmpty()) {
            throw fileChangedError(fileName, size, piece.start);
        }
        auto holding = holdWhilePaused(job.send->control, state, receiverGaveUp);
        co_await std::move(holding);
        // Asked again, since the peer may have answered or the send may have stopped during the
        // read or the pause.
        if (receiverGaveUp()) {
            break;
        }
        const qint64 end = piece.start + piece.bytes.size();
        // Checked before the last piece is written: if the file changed while it was read, the
        // attempt fails here and the peer does not get a complete body.
        if (end >= size) {
            verifyUnchanged(*reader, job);
            verified = true;
        }
        if (!sendClock.isValid()) {
            // Starts with the first write, so opening the file and waiting for the first piece do
            // not lower the speed.
            sendClock.start();
        }
        auto writing = call->write(piece.bytes);
        if (!co_await std::move(writing)) {
            gaveUp = true;
            break;
        }
        position = end;
        state->lastActivity = state->now();
        sent = end;
        if (lastProgress < 0 || sendClock.elapsed() - lastProgress >= job.send->timings.progressInterval.count()) {
            job.send->onProgress(
                {job.send->sendId, job.fileId, fileName, displayName, sent, size, speed(sent - offset, sendClock)});
            lastProgress = sendClock.elapsed();
        }
    }
    call->finishBody();

    // The interval above may have swallowed the last piece's report, and a body in memory has had
    // none, so the full size is reported here, before the answer is known. It uses the attempt's
    // clock because sendClock does not run for a body in memory.
    if (state->bodyDone && !gaveUp && !state->abortSignal.stop_requested() && !control.aborting()) {
        job.send->onProgress(
            {job.send->sendId, job.fileId, fileName, displayName, size, size, speed(size - offset, state->clock)});
    }

    const HttpClientResult result = co_await call->result();
    if (!result.ok()) {
        if (isTooLarge(*result.error)) {
            throw answerTooLarge(job);
        }
        // Without an abort by the watchdog this is a real connection error. If the send itself was
        // stopped it also lands here, and uploadFile replaces the error with the stop.
        if (!state->abortSignal.stop_requested()) {
            throw HttpFailure(*result.error);
        }
        throwAttemptAbort(*state, job);
    }
    if (result.response.status != 200) {
        std::rethrow_exception(statusError(result.response.status, result.response.body, job));
    }
    const Json answer = objectOf(result.response.body);
    const auto remote = json::looseText(answer, "sha256");
    if (remote && !remote->isEmpty()) {
        // The pieces not yet sent are taken without sending them: an answer that came before the whole body was
        // read is still checked against the whole file.
        while (!hashed) {
            auto next = reader->next();
            const UploadPieceReader::Piece piece = co_await std::move(next);
            if (piece.bytes.isEmpty()) {
                if (piece.start < job.stamp.size) {
                    throw fileChangedError(fileNameOf(job), job.stamp.size, piece.start);
                }
                hashed = true;
            }
        }
        // Both sides cover the whole file from byte 0, also after a resume, because the reader
        // hashes the bytes before the offset too.
        const QString local = readAhead ? readAhead->digest : reader->digest();
        if (!digestMatches(*remote, local)) {
            throw StateError(t().transfer_errors.corrupted(peerOf(job)));
        }
    }
}

} // namespace

QByteArray sessionUploadUrl(const DiscoveredDevice &target, const QString &sessionId)
{
    return urlWithQuery(target.baseUrl(), kUploadPath, {{QStringLiteral("sessionId"), sessionId}});
}

std::chrono::milliseconds uploadBackoff(int count, const SendClientTimings &timings)
{
    // The wait doubles with each failure up to the cap: a base of 500 ms and a cap of 8 s give
    // 500, 1000, 2000, 4000 and 8000 ms for counts 1 to 5, then stay at 8000. A count below 1
    // gives the base, and the limit of 30 keeps the shift in range.
    const int doublings = std::clamp(count - 1, 0, 30);
    const auto wait = timings.backoffBase * (qint64(1) << doublings);
    return std::min<std::chrono::milliseconds>(wait, timings.backoffCap);
}

QCoro::Task<> uploadFile(UploadJob job, std::optional<ReadAheadFile> readAhead)
{
    const QString fileName = fileNameOf(job);
    const qint64 size = job.stamp.size;
    const SessionControl &control = *job.send->control;
    qint64 offset = 0;
    // Failures since the peer last showed progress, not since the start, so a long upload over a
    // poor connection may break off many times and still finish.
    int attempts = 0;
    bool askFirst = false;
    bool firstAttempt = true;
    while (true) {
        std::exception_ptr error;
        try {
            throwIfStopped(control);
            if (askFirst) {
                auto query = queryReceivedBytes(job);
                qint64 received = co_await std::move(query);
                // A count that cannot belong to this file is not used; the upload starts over from
                // byte 0.
                if (received < 0 || received > size) {
                    received = 0;
                }
                if (received > offset) {
                    attempts = 0;
                }
                offset = received;
                logLine(kArea, QStringLiteral("resuming \"%1\" from %2/%3 B").arg(fileName).arg(offset).arg(size));
            }
            // The bytes read ahead serve the first attempt only; the exchange leaves none behind,
            // and later attempts open the file themselves.
            auto attempt = uploadAttempt(job, offset, std::exchange(readAhead, std::nullopt));
            co_await std::move(attempt);
            co_return;
        } catch (...) {
            // Only stored here and sorted below, because a coroutine may not co_await inside a
            // catch handler and the backoff has to.
            error = std::current_exception();
        }
        const bool wasFirstAttempt = std::exchange(firstAttempt, false);
        // A stop makes the running request fail in some way; checking it first reports the stop
        // instead of that side effect.
        throwIfStopped(control);
        bool retryAtOnce = false;
        try {
            std::rethrow_exception(error);
        } catch (const StateError &) {
            throw;
        } catch (const FileSystemError &failure) {
            // Nothing at the path when the first attempt could not read it: the path itself is wrong. Asked only
            // then, so a send costs no look at each file before its open.
            if (wasFirstAttempt && !file_reading::statusOf(job.file.path)) {
                throw FileSystemError(
                    QStringLiteral("No se puede leer \"%1\" — el archivo no existe en la ruta indicada. "
                                   "Esto suele pasar cuando el selector del sistema devolvió un URI que "
                                   "Tembrel no puede abrir directamente. Vuelve a seleccionar el archivo "
                                   "desde Archivos.")
                        .arg(fileName),
                    job.file.path);
            }
            logLine(kArea, QStringLiteral("read failed for %1: %2").arg(job.file.path, errorText(failure)));
            throw StateError(t().transfer_errors.file_unreadable(fileName));
        } catch (const ResumeFrom &resume) {
            // With a size of 1000 and an offset of 400, an answer of 600 clears the count and
            // continues from 600. An answer of 400 or less uses up a retry, so a peer that keeps
            // refusing without progress cannot hold the loop forever.
            const qint64 next = std::clamp<qint64>(resume.received, 0, size);
            // A peer that shows progress earns a fresh count before the limit is checked.
            if (next > offset) {
                attempts = 0;
            } else if (++attempts > kMaxUploadRetries) {
                throw describeUploadFailure(error, job);
            }
            offset = next;
            // The refusal already told the peer's count, so neither a status query nor a wait is
            // needed.
            askFirst = false;
            retryAtOnce = true;
        } catch (...) {
            // The first attempt is not a retry: with a limit of 3, the fourth failure in a row
            // without progress ends the file. A failed status query counts as well.
            if (++attempts > kMaxUploadRetries) {
                throw describeUploadFailure(error, job);
            }
            logLine(kArea, QStringLiteral("upload attempt failed for \"%1\" (%2/%3): %4")
                               .arg(fileName)
                               .arg(attempts)
                               .arg(kMaxUploadRetries)
                               .arg(errorText(error)));
        }
        if (retryAtOnce) {
            continue;
        }
        // A stop of the send cuts the wait short, and the check at the top of the loop then throws
        // it.
        auto backoff = sleepFor(uploadBackoff(attempts, job.send->timings), job.send->control->abortSignal.get_token());
        co_await std::move(backoff);
        // The peer may have kept part of what the broken attempt sent, so its own count decides
        // where the next one starts.
        askFirst = true;
    }
}

} // namespace tembrel
