// The browser's routes on the receive server: page, fonts, uploads (one-shot and chunked), listing, download.
#include "core/services/transfer/web/web_receiver_routes.h"
#include "core/services/transfer/receive/upload_abort.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/path_kind.h"
#include "core/services/transfer/files/portable_naming.h"
#include "core/services/transfer/receive/first_of.h"
#include "core/services/transfer/receive/receive_sessions.h"
#include "core/services/transfer/receive/server_replies.h"
#include "core/services/transfer/receive/transfer_http_server.h"
#include "core/services/transfer/receive/upload_sink.h"
#include "core/services/transfer/records/transfer_file.h"
#include "core/services/transfer/web/web_page.h"
#include "core/utils/on_worker.h"
#include "platform/async/sleep.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace tembrel {
namespace {

using namespace std::chrono_literals;

// Marks bytes that are not yet a finished file. The listing and the download both turn away names
// with this ending, so a half-written upload is not offered to browsers.
const QString kPartSuffix = QStringLiteral(".part");
const QString kApi = QStringLiteral("/api/tembrel/v1/");
// Counted after filtering. With the suffix added, the name of a part file has at most 133 ASCII
// characters.
constexpr qsizetype kMaxUploadIdLength = 128;
// The most that a download or a copy between volumes reads into memory at one time.
constexpr qint64 kDownloadChunkBytes = 256 * 1024;
// Wrong PINs from one address answered at once before each further one waits longer.
constexpr int kFreePinFailures = 3;
// Caps the wait: with three free failures, the 4th wrong PIN waits one step, the 13th waits ten,
// and so does each one after it.
constexpr int kMaxPinDelaySteps = 10;
// Addresses remembered for the PIN slowdown; the table starts over past this, so it cannot grow without bound.
constexpr qsizetype kMaxPinFailureAddresses = 1024;
// Measured from the latest failure, so each further wrong PIN starts the ten minutes again.
constexpr auto kPinFailureMemory = 10min;

// Keeps only ASCII letters, digits, "_" and "-", so "../ab.1" becomes "ab1". The result is used as
// a file name in the parts folder and can hold neither a separator nor a dot. Nothing left, or
// more than the limit, gives no id.
std::optional<QString> safeUploadId(const QString &raw)
{
    QString id;
    for (const QChar c : raw)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            id.append(c);
    if (id.isEmpty() || id.size() > kMaxUploadIdLength)
        return std::nullopt;
    return id;
}

// Missing text, text that is no decimal number and a number beyond 64 bits all give nullopt. A
// negative number does parse, so the caller must check the range itself.
std::optional<qint64> parseCount(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

Json withReceived(Json body, qint64 received)
{
    body["received"] = received;
    return body;
}

// Drops double quotes, which would end the quoted header value early, and replaces each UTF-16
// unit outside printable ASCII with "_". Line breaks are replaced too, so a name cannot start a
// new header line.
QString asciiFileName(const QString &name)
{
    QString ascii;
    for (const QChar c : name)
        if (c != u'"')
            ascii.append(c.unicode() >= 0x20 && c.unicode() <= 0x7E ? c : QChar(u'_'));
    return ascii;
}

// Sends the name twice: a plain ASCII form for simple clients and the extended UTF-8 form that
// carries the real name. For "é.txt" these are filename="_.txt" and filename*=UTF-8''%C3%A9.txt.
QByteArray contentDisposition(const QString &name)
{
    return "attachment; filename=\"" + asciiFileName(name).toLatin1() + "\"; filename*=UTF-8''" +
           QUrl::toPercentEncoding(name, QByteArrayLiteral("!*'()"));
}

// Copies `from` to `to`, which must not exist yet, and returns the bytes copied; a failed copy leaves nothing at
// `to`. Any thread.
qint64 copyFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("Cannot open file"), from, EIO);
    // Created outside the try on purpose: when the target already exists this throws before the
    // cleanup below applies, so a file that belongs to someone else is not deleted.
    const OwnedFd target = exclusive_files::createFileExclusive(to);
    try {
        qint64 copied = 0;
        for (;;) {
            const QByteArray bytes = source.read(kDownloadChunkBytes);
            if (bytes.isEmpty())
                break;
            exclusive_files::writeAll(target.get(), bytes, to);
            copied += bytes.size();
        }
        // An empty read means either the end of the file or an error. Without this check a failed
        // read would pass for a complete, shorter copy.
        if (source.error() != QFileDevice::NoError)
            throw FileSystemError(QStringLiteral("Cannot read file"), from, EIO);
        return copied;
    } catch (...) {
        QFile::remove(to);
        throw;
    }
}

// Gives a completed part file its final name without replacing anything. When it cannot be renamed there (another
// volume), it is copied on a worker under a ".part" name beside the final one first, so no truncated file ever
// carries the final name; `stillCurrent` throws when the upload may no longer end once the copy is done.
QCoro::Task<QString> moveIntoPlace(NameReservations reservations, QString partPath, QString requested, QString reserved,
                                   std::shared_ptr<ReservationSet> owner, std::function<void()> stillCurrent)
{
    try {
        QCoro::Task<QString> moving =
            reservations.moveToReservedPath(partPath, requested, reserved, owner, EntryKind::File);
        // Awaited inside the try, so that a failed rename is caught here and can lead to the copy
        // below.
        co_return co_await std::move(moving);
    } catch (const FileSystemError &error) {
        // Only a rename across volumes goes on to the copy. The copy stands after the handler
        // because C++ does not allow co_await inside a catch block.
        if (error.osError() != EXDEV)
            throw;
    }
    const QString copyPath = reserved + kPartSuffix;
    auto copying = startOnWorker([partPath, copyPath] { return copyFile(partPath, copyPath); });
    WorkerOutcome<qint64> copied = co_await copying;
    // Stands before the try because a failed copy has already removed its own target.
    copied.take();
    try {
        // The copy may have taken long enough for a newer request to take over or for the receiver
        // to be switched off, so this is asked again before the file gets its final name.
        stillCurrent();
        QCoro::Task<QString> moving =
            reservations.moveToReservedPath(copyPath, requested, reserved, owner, EntryKind::File);
        const QString finalPath = co_await std::move(moving);
        // The part file goes only after the copy carries the final name. If anything fails
        // earlier, the received bytes are still there and the upload can be continued.
        QFile::remove(partPath);
        co_return finalPath;
    } catch (...) {
        QFile::remove(copyPath);
        throw;
    }
}

// Answers a request refused before its body was read once the body has been read and dropped (and `delay` has
// passed), so that a browser still sending it gets the answer; cut off when the body is too long or too slow to
// wait for.
QCoro::Task<> answerAfterBody(HttpRequest request, HttpBodyReader body, HttpResponse response, int status, Json answer,
                              qint64 limit, std::chrono::milliseconds timeLimit, std::chrono::milliseconds delay)
{
    // The body is drained before the delay and before the answer. The result tells whether all of
    // it arrived within the limits, which decides between a normal reply and a cut connection.
    QCoro::Task<bool> discarding = replies::discardBody(std::move(body), request.contentLength(), limit, timeLimit);
    const bool whole = co_await std::move(discarding);
    if (delay > 0ms) {
        QCoro::Task<bool> waiting = sleepFor(delay);
        co_await std::move(waiting);
    }
    if (whole)
        replies::respondJson(response, status, answer);
    else
        replies::cutRequest(response, status, answer);
}

// Wrong PINs from one address, none more than the memory span after the one before. A correct PIN
// removes the entry.
struct PinFailures
{
    int count = 0;
    Timestamp last;
};

// The handlers behind the browser routes, with one instance shared by all requests. What belongs
// to a single request lives in its coroutine frame; the font cache and the PIN table are shared
// between requests and have no lock, so the handlers must run on one thread.
class WebReceiverRoutes
{
public:
    WebReceiverRoutes(TransferHttpServer &server, WebReceiverConfig config)
        : m_server(&server), m_sessions(server.sessions()), m_config(std::move(config))
    {
    }

    QCoro::Task<> page(HttpRequest, HttpBodyReader, HttpResponse response);
    QCoro::Task<> font(QString fileName, HttpResponse response);
    QCoro::Task<> upload(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> uploadStatus(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> uploadChunk(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> list(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> download(HttpRequest request, HttpBodyReader body, HttpResponse response);

private:
    // Slices of chunked uploads gather here under their upload id, since the final name is settled
    // only with the last slice. A one-shot upload does not use this folder; its part file lies
    // beside the final name.
    QString partsDir() const { return m_sessions->receiveDir() + u'/' + kWebPartsFolder; }
    // Answers 401 (after the body, and late after repeated failures from the address) and returns false when the PIN
    // is wrong.
    QCoro::Task<bool> pinPasses(HttpRequest request, HttpBodyReader body, HttpResponse response);
    // A refusal given before the body was read; the routes are not touched after it starts.
    QCoro::Task<> refuseBeforeBody(HttpRequest request, HttpBodyReader body, HttpResponse response, int status,
                                   Json answer, std::chrono::milliseconds delay = {}) const
    {
        return answerAfterBody(std::move(request), std::move(body), std::move(response), status, std::move(answer),
                               m_config.discardLimit, m_config.discardTimeLimit, delay);
    }
    void checkEnabled() const;
    void recordReceive(const QString &finalPath, qint64 bytes, const QString &remoteAddress);

    // The server is read only while it exists; the session tables outlive it for handlers still running.
    QPointer<TransferHttpServer> m_server;
    std::shared_ptr<ReceiveSessions> m_sessions;
    WebReceiverConfig m_config;
    // Font bytes by bundled file name, filled on first use. Only names from the fixed font table
    // reach it, which bounds its size.
    QHash<QString, QByteArray> m_fonts;
    QHash<QString, PinFailures> m_pinFailures;
};

// Counts a server that is gone as switched off. The upload handlers call it for each arriving
// piece, so switching the web receiver off ends an upload in the middle of its body.
void WebReceiverRoutes::checkEnabled() const
{
    if (!m_server || !m_server->webReceiverEnabled())
        throw UploadAbort{UploadAbortKind::webReceiverDisabled};
}

QCoro::Task<bool> WebReceiverRoutes::pinPasses(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    const std::optional<QString> pin = m_server->activePin();
    // A PIN that is required but could not be read matches nothing.
    const bool unknown = m_server->pinRequiredButUnknown();
    // With no PIN set, everyone passes. Beyond this line, unless the PIN is unknown, it is present
    // and not empty, which the dereference below relies on.
    if (!unknown && (!pin || pin->isEmpty()))
        co_return true;
    QByteArray given;
    // The query parameter wins over the header, even when its value is empty.
    if (const std::optional<QString> query = request.query(QStringLiteral("pin")))
        given = query->toUtf8();
    else
        given = request.headers().value(QByteArrayLiteral("x-tembrel-pin")).value_or(QByteArray());
    const QString address = request.remoteAddress();
    if (!unknown && replies::secretMatches(given, *pin)) {
        m_pinFailures.remove(address);
        co_return true;
    }
    const Timestamp now = m_server->now();
    // Only an address not yet in the table can trigger the reset. Known addresses keep counting
    // when the table is full.
    if (m_pinFailures.size() >= kMaxPinFailureAddresses && !m_pinFailures.contains(address))
        m_pinFailures.clear();
    // This reference must not be used after the co_await below: another request may meanwhile
    // insert into the table or clear it.
    PinFailures &failures = m_pinFailures[address];
    // The count is tested first because a new entry has no meaningful time yet.
    if (failures.count > 0 && now - failures.last > kPinFailureMemory)
        failures.count = 0;
    ++failures.count;
    failures.last = now;
    // Negative for the first two failures and zero for the third; the max below turns these into
    // no delay. The fifth failure gives two steps.
    const int steps = std::min(failures.count - kFreePinFailures, kMaxPinDelaySteps);
    QCoro::Task<> refusing = refuseBeforeBody(std::move(request), std::move(body), response, 401,
                                              replies::errorBody(QStringLiteral("pin_required")),
                                              m_config.pinFailureDelayStep * std::max(steps, 0));
    co_await std::move(refusing);
    co_return false;
}

// Presents a finished browser upload as a completed session with a single file, so that history
// and listeners get it in the form of a ReceiveSession. It uses the server without a check, so
// callers must make sure just before that it still exists.
void WebReceiverRoutes::recordReceive(const QString &finalPath, qint64 bytes, const QString &remoteAddress)
{
    SenderInfo info;
    info.alias = QStringLiteral("Web");
    info.deviceType = TemDeviceType::web;
    info.fingerprint = QStringLiteral("web");
    info.protocol = QStringLiteral("http");
    if (!remoteAddress.isEmpty())
        info.ip = remoteAddress;
    IncomingFile file;
    file.file.id = QStringLiteral("web");
    // Taken from the final path, so the history shows the name the file really got, which may
    // differ from the one the browser asked for.
    file.file.fileName = QFileInfo(finalPath).fileName();
    file.file.size = bytes;
    file.received = bytes;
    file.finalPath = finalPath;
    file.done = true;
    OrderedMap<IncomingFile> files;
    files.insert(QStringLiteral("web"), std::move(file));
    // The file id is the same each time, so the random part of the session id is what tells
    // browser uploads apart.
    const ReceiveSession session(QStringLiteral("web-") + replies::randomToken(), std::move(info), std::move(files),
                                 m_sessions->receiveDir());
    // Archived before the id is published, so the history entry has been handed over by the time
    // listeners hear of the session.
    m_server->archiveToHistory(session, TransferOutcome::completed);
    m_server->publishCompleted(session.sessionId);
}

// Asks for no PIN; the handlers for uploads, listing and downloads do that themselves. With
// no-store the browser fetches the page anew each time, so it does not show one kept from an
// earlier build.
QCoro::Task<> WebReceiverRoutes::page(HttpRequest, HttpBodyReader, HttpResponse response)
{
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    response.send(200, QByteArrayLiteral("text/html; charset=utf-8"), webPageHtml());
    co_return;
}

// Reads the font from disk on the first request and answers later ones from memory. A missing or
// unreadable file gives 404 and is not cached, so the next request tries the disk again.
QCoro::Task<> WebReceiverRoutes::font(QString fileName, HttpResponse response)
{
    auto cached = m_fonts.constFind(fileName);
    if (cached == m_fonts.constEnd()) {
        QFile file(m_config.assetsDir + QStringLiteral("/fonts/") + fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            response.send(404, QByteArray(), QByteArray());
            co_return;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            response.send(404, QByteArray(), QByteArray());
            co_return;
        }
        cached = m_fonts.insert(fileName, bytes);
    }
    // Browsers may keep the font for a year without asking again, so changed font bytes need a new
    // request path to be noticed.
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("public, max-age=31536000, immutable"));
    response.send(200, QByteArrayLiteral("font/ttf"), *cached);
}

// Receives a whole file in one request. It reserves a free final name, streams the body into a
// part file beside it, then renames that file into place and records the receive. A failure at any
// of these steps leaves no part file of its own behind, so a one-shot upload cannot be resumed.
QCoro::Task<> WebReceiverRoutes::upload(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QCoro::Task<bool> checking = pinPasses(request, body, response);
    if (!co_await std::move(checking) || !m_server)
        co_return;
    const QStringList segments = naming::portableSegments(request.query(QStringLiteral("name")).value_or(QString()));
    // Only the last segment counts, so a one-shot upload lands directly in the receive folder;
    // folders in the name are kept by uploadChunk() alone.
    const QString name = segments.isEmpty() ? naming::kNamelessEntryName : segments.last();
    const QString folder = m_sessions->receiveDir();
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Cannot create folder"), folder, errno);
    // Without a declared length, or when the free space cannot be told, there is nothing to
    // compare here. The sink is given the same free-space function for use while it writes.
    if (const std::optional<qint64> length = request.contentLength(); length && *length > 0) {
        const std::optional<qint64> free = m_config.freeSpace(folder);
        // The saturating sum matters because the length comes from the client: near the 64-bit
        // maximum a plain sum would wrap to a negative number and pass the check.
        if (free && addSaturating(*length, kFreeSpaceMargin) > *free) {
            replies::respondJson(response, 507, replies::errorBody(QStringLiteral("insufficient_storage")));
            co_return;
        }
    }
    body.authorise(); // PIN and size checked
    const auto owner = std::make_shared<ReservationSet>();
    const QString requested = folder + u'/' + name;
    // Copied into the coroutine frame, so that the steps after a suspension can see whether the
    // server still exists and can release the reservation without it.
    QPointer<TransferHttpServer> server = m_server;
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    QCoro::Task<QString> reserving = sessions->reservations().reserveUniquePath(requested, owner, EntryKind::File);
    const QString reserved = co_await std::move(reserving);
    // The server may have gone while the name was being reserved. The reservation lives in the
    // session tables, which remain, so it must be given back here.
    if (!server) {
        sessions->reservations().release(owner);
        co_return;
    }
    const QString partPath = reserved + kPartSuffix;
    bool created = false; // a ".part" that was there first is not ours to delete
    std::exception_ptr failure;
    qint64 received = 0;
    QString finalPath;
    try {
        OwnedFd part = exclusive_files::createFileExclusive(partPath);
        created = true;
        UploadSink sink(std::move(part), partPath, m_config.freeSpace);
        // Runs for each piece that arrives. The byte count it is given is unused, because a
        // one-shot upload has no announced total to compare with.
        QCoro::Task<qint64> streaming = sink.receive(body, [this](qint64) -> QCoro::Task<> {
            checkEnabled();
            co_return;
        });
        received = co_await std::move(streaming);
        if (!server)
            throw UploadAbort{UploadAbortKind::webReceiverDisabled};
        // The part file lies in the same folder as its final name, so no copy between volumes is
        // provided for here, unlike in uploadChunk().
        QCoro::Task<QString> moving =
            sessions->reservations().moveToReservedPath(partPath, requested, reserved, owner, EntryKind::File);
        finalPath = co_await std::move(moving);
    } catch (...) {
        failure = std::current_exception();
    }
    // Released after success and failure alike, and before the server check, since an early return
    // would leave the name reserved.
    sessions->reservations().release(owner);
    if (failure && created)
        QFile::remove(partPath);
    if (!server)
        co_return;
    if (!failure) {
        recordReceive(finalPath, received, request.remoteAddress());
        Json answer = Json::object();
        answer["ok"] = true;
        answer["received"] = received;
        replies::respondJson(response, 200, answer);
        co_return;
    }
    try {
        // Thrown again only to choose the reply by type; the cleanup above has already run for
        // every kind of failure.
        std::rethrow_exception(failure);
    } catch (const UploadAbort &) {
        replies::cutRequest(response, 404, replies::errorBody(QStringLiteral("not_found")));
    } catch (const FileSystemError &error) {
        if (error.isNoSpace())
            replies::respondJson(response, 507, replies::errorBody(QStringLiteral("insufficient_storage")));
        else
            replies::respondJson(response, 500, replies::errorBody(errorText(error)));
    } catch (...) {
        replies::respondJson(response, 500, replies::errorBody(errorText(failure)));
    }
}

// Tells the browser how many bytes of an upload are held, so that it knows the offset to continue
// from. It takes no upload slot, so a slice still being written can make the number out of date;
// uploadChunk() compares the offset again.
QCoro::Task<> WebReceiverRoutes::uploadStatus(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QCoro::Task<bool> checking = pinPasses(request, body, response);
    if (!co_await std::move(checking) || !m_server)
        co_return;
    const std::optional<QString> id = safeUploadId(request.query(QStringLiteral("uploadId")).value_or(QString()));
    if (!id) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("bad_id")));
        co_return;
    }
    Json answer = Json::object();
    answer["received"] = exclusive_files::regularFileLength(partsDir() + u'/' + *id + kPartSuffix);
    replies::respondJson(response, 200, answer);
}

// Appends one slice to the part file of an upload id and, once the announced total is reached,
// moves the file to its final name. With 500 bytes held and a total of 1200, a slice of 400 at
// offset 500 answers received 900 and done false; a slice of 300 at offset 900 completes the file.
// Outcomes are collected in `answer` or `failure` and answered after the slot has been left.
QCoro::Task<> WebReceiverRoutes::uploadChunk(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QCoro::Task<bool> checking = pinPasses(request, body, response);
    if (!co_await std::move(checking) || !m_server)
        co_return;
    const std::optional<QString> id = safeUploadId(request.query(QStringLiteral("uploadId")).value_or(QString()));
    const std::optional<qint64> offset = parseCount(request.query(QStringLiteral("offset")));
    const std::optional<qint64> total = parseCount(request.query(QStringLiteral("total")));
    // Equal values pass: 0 of 0 is an empty file, and an offset equal to the total lets an empty
    // slice finish an upload whose bytes are all held but whose move failed.
    if (!id || !offset || !total || *offset < 0 || *total < *offset) {
        QCoro::Task<> refusing =
            refuseBeforeBody(request, body, response, 400, replies::errorBody(QStringLiteral("bad_range")));
        co_await std::move(refusing);
        co_return;
    }
    const QString parts = partsDir();
    if (!QDir().mkpath(parts))
        throw FileSystemError(QStringLiteral("Cannot create folder"), parts, errno);

    QPointer<TransferHttpServer> server = m_server;
    const std::shared_ptr<ReceiveSessions> sessions = m_sessions;
    // Keeps requests for one upload id from writing the same part file together. A newer request
    // supersedes the older one, which notices at its next check and stops.
    UploadSlot slot(sessions->webUploads(), *id, response);
    const QString partPath = parts + u'/' + *id + kPartSuffix;
    qint64 stored = 0;
    std::optional<std::pair<int, Json>> answer;
    bool refusedBeforeBody = false;
    std::exception_ptr failure;
    try {
        // Must come before the length is read: while the previous request can still append, the
        // length is not settled.
        QCoro::Task<> waiting = slot.waitForPrevious(m_config.supersedeWait);
        co_await std::move(waiting);
        // A still newer request may have arrived during the wait, in which case this one must not
        // touch the file.
        if (slot.superseded())
            throw UploadAbort{UploadAbortKind::superseded};
        checkEnabled();
        stored = exclusive_files::regularFileLength(partPath);
        // Slices must join exactly. A gap or an overlap would corrupt the file, so the reply
        // carries the length really held and the browser can continue from there.
        if (*offset != stored) {
            answer = {409, withReceived(replies::errorBody(QStringLiteral("offset_mismatch")), stored)};
        } else {
            // Space for the whole file is checked once, at the first slice, when nothing is held
            // yet. An empty file needs no check.
            const std::optional<qint64> free =
                *offset == 0 && *total > 0 ? m_config.freeSpace(sessions->receiveDir()) : std::nullopt;
            if (free && addSaturating(*total, kFreeSpaceMargin) > *free)
                answer = {507, withReceived(replies::errorBody(QStringLiteral("insufficient_storage")), stored)};
        }
        // Remembers that the body is still unread, because such a reply has to drain the body
        // first.
        refusedBeforeBody = answer.has_value();
        if (!answer) {
            body.authorise(); // PIN, range, offset and space checked
            UploadSink sink(exclusive_files::openPartFile(partPath, exclusive_files::PartStart::Append), partPath,
                            m_config.freeSpace);
            // Starts at the stored length, so it counts the whole file and can be compared with
            // the total directly.
            qint64 received = stored;
            QCoro::Task<qint64> streaming = sink.receive(body, [&](qint64 pieceBytes) -> QCoro::Task<> {
                if (slot.superseded())
                    throw UploadAbort{UploadAbortKind::superseded};
                checkEnabled();
                // Tested before the piece is counted, so the count never exceeds the total. With
                // 900 counted and a total of 1200, a piece of 301 bytes ends the upload.
                if (received + pieceBytes > *total)
                    throw UploadAbort{UploadAbortKind::sizeExceeded};
                received += pieceBytes;
                co_return;
            });
            co_await std::move(streaming);
            // The count cannot be above the total, so the other branch means that the file is
            // exactly complete.
            if (received < *total) {
                Json progress = withReceived(Json::object(), received);
                progress["done"] = false;
                answer = {200, progress};
            } else {
                // An empty slice may bring no piece to check on, and the receiver may have been
                // switched off since the last piece.
                checkEnabled();
                // Folders in the name are kept here, so a whole folder can be uploaded file by
                // file with its structure. The name is read from the request that completes the
                // file.
                QStringList segments =
                    naming::portableSegments(request.query(QStringLiteral("name")).value_or(QString()));
                if (segments.isEmpty())
                    segments = {naming::kNamelessEntryName};
                const QString requested = sessions->receiveDir() + u'/' + segments.join(u'/');
                // A linked folder on the way would put the file (and new folders) anywhere on the disk.
                const QString parent = QFileInfo(requested).path();
                // Must come before mkpath, which would follow a link and create folders at its
                // target.
                if (linkOnTheWay(sessions->receiveDir(), parent))
                    throw FileSystemError(QStringLiteral("A folder on the way is a link"), parent, ENOTDIR);
                QDir().mkpath(parent);
                const auto owner = std::make_shared<ReservationSet>();
                // Held back rather than thrown at once, so that the reservation is released in one
                // place for both outcomes.
                std::exception_ptr moveFailure;
                QString finalPath;
                try {
                    QCoro::Task<QString> reserving =
                        sessions->reservations().reserveUniquePath(requested, owner, EntryKind::File);
                    const QString reserved = co_await std::move(reserving);
                    if (!server)
                        throw UploadAbort{UploadAbortKind::webReceiverDisabled};
                    // Passed on to be asked after a copy between volumes. It refers to the slot in
                    // this coroutine's frame, which stays alive because the move is awaited here.
                    const auto stillCurrent = [server, &slot] {
                        if (!server || !server->webReceiverEnabled())
                            throw UploadAbort{UploadAbortKind::webReceiverDisabled};
                        if (slot.superseded())
                            throw UploadAbort{UploadAbortKind::superseded};
                    };
                    QCoro::Task<QString> moving =
                        moveIntoPlace(sessions->reservations(), partPath, requested, reserved, owner, stillCurrent);
                    finalPath = co_await std::move(moving);
                } catch (...) {
                    moveFailure = std::current_exception();
                }
                sessions->reservations().release(owner);
                // Checked before the failure is thrown again and before recordReceive(), which
                // needs the server.
                if (!server)
                    co_return;
                if (moveFailure)
                    std::rethrow_exception(moveFailure);
                recordReceive(finalPath, received, request.remoteAddress());
                Json completed = withReceived(Json::object(), received);
                completed["done"] = true;
                answer = {200, completed};
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Left before any reply is sent. Draining a refused body can take a while, and the next
    // request for this id should not wait for it.
    slot.leave();
    if (!server)
        co_return;
    if (refusedBeforeBody) {
        // Only the 409 and 507 set before the body was authorised come here, so `answer` has a
        // value.
        QCoro::Task<> refusing = refuseBeforeBody(request, body, response, answer->first, answer->second);
        co_await std::move(refusing);
        co_return;
    }
    if (!failure) {
        replies::respondJson(response, answer->first, answer->second);
        co_return;
    }

    const UploadFailure why = describeUploadFailure(failure);
    // A refused slice leaves no trace; should the cut fail, the reply still reports the length really held.
    if (why.is(UploadAbortKind::sizeExceeded)) {
        // Pieces that came before the excess one may already be in the file, so it is cut back to
        // its length before this slice. With 500 bytes stored it returns to 500, and the browser
        // can send a corrected slice from there.
        try {
            exclusive_files::truncateFile(partPath, stored);
        } catch (const FileSystemError &) {
        }
    }
    // Measured after the cut, so the browser learns what can be continued. If the part file no
    // longer exists, the length from the start of this request is reported.
    const qint64 held = QFileInfo::exists(partPath) ? exclusive_files::regularFileLength(partPath) : stored;
    // Asked first, since a request that lost its slot no longer speaks for the part file, whatever
    // else went wrong.
    if (const std::optional<Json> lost = lostSlotBody(why, slot))
        replies::respondJson(response, 409, withReceived(*lost, held));
    else if (why.is(UploadAbortKind::sizeExceeded))
        replies::cutRequest(response, 413,
                            withReceived(replies::errorBody(abortCode(UploadAbortKind::sizeExceeded)), held));
    else if (why.noSpace)
        replies::cutRequest(response, 507,
                            withReceived(replies::errorBody(QStringLiteral("insufficient_storage")), held));
    else if (why.is(UploadAbortKind::webReceiverDisabled))
        replies::cutRequest(response, 404, replies::errorBody(QStringLiteral("not_found")));
    else
        replies::respondJson(response, 500, withReceived(replies::errorBody(errorText(failure)), held));
}

// Lists one folder inside the receive folder. A path that leaves that folder or runs through a
// link gets 400, whereas a path with a dot-name in it gets an ordinary empty listing.
QCoro::Task<> WebReceiverRoutes::list(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QCoro::Task<bool> checking = pinPasses(request, body, response);
    if (!co_await std::move(checking) || !m_server)
        co_return;
    const QString requested = request.query(QStringLiteral("path")).value_or(QString());
    const QString root = m_sessions->receiveDir();
    const std::optional<QString> folder = naming::resolveWithinDestination(root, requested);
    if (!folder) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("bad_path")));
        co_return;
    }
    // What a link leads to may lie anywhere on the disk: a linked folder is not listed, nor is a link in a listing.
    if (linkOnTheWay(root, *folder)) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("bad_path")));
        co_return;
    }
    const QStringList segments = naming::safeRelativeSegments(requested);
    const bool hidden =
        std::any_of(segments.begin(), segments.end(), [](const QString &segment) { return segment.startsWith(u'.'); });
    struct Entry
    {
        QString name;
        bool dir;
        qint64 size;
        qint64 mtime;
    };
    std::vector<Entry> entries;
    if (!hidden) {
        const QFileInfoList infos =
            QDir(*folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &info : infos) {
            const QString name = info.fileName();
            // Dot-names, unfinished uploads and links are left out, in line with what download()
            // refuses to serve.
            if (name.startsWith(u'.') || name.endsWith(kPartSuffix) || linkOnTheWay(*folder, info.filePath()))
                continue;
            const bool dir = info.isDir();
            // Folders report size 0. Times are milliseconds since the Unix epoch.
            entries.push_back({name, dir, dir ? 0 : info.size(), info.lastModified().toMSecsSinceEpoch()});
        }
    }
    // Folders first, then by name without regard to case: files "b.txt" and "A.txt" with a folder
    // "z" come out as z, A.txt, b.txt. Names that differ only in case count as equal and have no
    // fixed order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.dir != b.dir)
            return a.dir;
        return a.name.toLower() < b.name.toLower();
    });
    Json items = Json::array();
    for (const Entry &entry : entries) {
        Json item = Json::object();
        item["name"] = json::fromText(entry.name);
        item["dir"] = entry.dir;
        item["size"] = entry.size;
        item["mtime"] = entry.mtime;
        items.push_back(std::move(item));
    }
    Json answer = Json::object();
    // Built from the parsed segments, so the browser gets the path in cleaned form and not as it
    // typed it.
    answer["path"] = json::fromText(segments.join(u'/'));
    answer["entries"] = std::move(items);
    replies::respondJson(response, 200, answer);
}

// Streams one file from the receive folder. It applies the same rules for dot-names, part files
// and links as list(), so a guessed path opens nothing that the listing leaves out.
QCoro::Task<> WebReceiverRoutes::download(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QCoro::Task<bool> checking = pinPasses(request, body, response);
    if (!co_await std::move(checking) || !m_server)
        co_return;
    const QString root = m_sessions->receiveDir();
    const std::optional<QString> path =
        naming::resolveWithinDestination(root, request.query(QStringLiteral("path")).value_or(QString()));
    if (!path) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("bad_path")));
        co_return;
    }
    // Taken from the resolved path and checked segment by segment, so an ordinary file inside a
    // dot-folder is refused as well.
    const QStringList segments = QDir(root).relativeFilePath(*path).split(u'/');
    const bool hidden =
        std::any_of(segments.begin(), segments.end(), [](const QString &segment) { return segment.startsWith(u'.'); });
    QFile file(*path);
    // The file is opened last, after the name and link checks have passed. Each refusal gives the
    // same 404, so the reply does not reveal whether a hidden file exists.
    if (hidden || path->endsWith(kPartSuffix) || linkOnTheWay(root, *path) || !QFileInfo(*path).isFile() ||
        !file.open(QIODevice::ReadOnly)) {
        replies::respondJson(response, 404, replies::errorBody(QStringLiteral("not_found")));
        co_return;
    }
    response.setStatus(200);
    response.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream"));
    response.setHeader(QByteArrayLiteral("Content-Disposition"), contentDisposition(QFileInfo(*path).fileName()));
    // Announced before the first read, which is how a browser can tell a broken transfer from a
    // complete one.
    response.setContentLength(file.size());
    for (;;) {
        const QByteArray bytes = file.read(kDownloadChunkBytes);
        // Also stops when the browser has gone away, so the rest of a large file is not read for
        // nobody. A file of 600000 bytes goes out as 262144, 262144 and 75712 bytes, and the empty
        // read after them ends the loop.
        if (bytes.isEmpty() || !response.isOpen())
            break;
        co_await response.write(bytes);
    }
    // A read error leaves the body short of its length, so the browser sees a cut download.
    response.end();
}

} // namespace

// Creates the one routes object and registers each path with the server. The registered functions
// share its ownership, so it lives as long as any of them does.
void installWebReceiverRoutes(TransferHttpServer &server, WebReceiverConfig config)
{
    const auto routes = std::make_shared<WebReceiverRoutes>(server, std::move(config));
    const auto bind = [routes](auto method) {
        // The server passes references, but the handlers take their parameters by value. Each
        // coroutine therefore keeps its own copies and does not depend on the server's objects
        // once it has suspended.
        return [routes, method](const HttpRequest &request, HttpBodyReader &body, HttpResponse &response) {
            return ((*routes).*method)(request, body, response);
        };
    };
    server.addWebRoute(QStringLiteral("GET"), QStringLiteral("/"), bind(&WebReceiverRoutes::page));
    server.addWebRoute(QStringLiteral("GET"), QStringLiteral("/web"), bind(&WebReceiverRoutes::page));
    // One fixed route per font: the file name comes from the table and never from the request, so
    // no request path can choose a file on disk.
    for (const WebPageFont &font : webPageFonts()) {
        const QString fileName = QString(font.fileName);
        server.addWebRoute(QStringLiteral("GET"), QString(font.requestPath),
                           [routes, fileName](const HttpRequest &, HttpBodyReader &, HttpResponse &response) {
                               return routes->font(fileName, response);
                           });
    }
    server.addWebRoute(QStringLiteral("POST"), kApi + QStringLiteral("web-upload"), bind(&WebReceiverRoutes::upload));
    server.addWebRoute(QStringLiteral("GET"), kApi + QStringLiteral("web-upload-status"),
                       bind(&WebReceiverRoutes::uploadStatus));
    server.addWebRoute(QStringLiteral("POST"), kApi + QStringLiteral("web-upload-chunk"),
                       bind(&WebReceiverRoutes::uploadChunk));
    server.addWebRoute(QStringLiteral("GET"), kApi + QStringLiteral("web-list"), bind(&WebReceiverRoutes::list));
    server.addWebRoute(QStringLiteral("GET"), kApi + QStringLiteral("web-download"),
                       bind(&WebReceiverRoutes::download));
}

} // namespace tembrel
