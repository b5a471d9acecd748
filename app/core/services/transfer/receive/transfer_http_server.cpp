/*
 * Runs the receiving HTTP or HTTPS server: a route table filled by the constructor, a listener
 * bound by start(), and handle(), which picks the route for a request and turns a handler's
 * exception into a 500. Handlers and the public controls work on the same ReceiveSessions object,
 * which the browser routes share and which can outlive the server. Ending a session goes through
 * cancelSession(), whether the sender, the user here or stop() asks for it. Coroutines that use
 * the server after a suspension hold a QPointer to it and return early once it is null.
 */
#include "core/services/transfer/receive/transfer_http_server.h"

#include "core/services/transfer/receive/server_replies.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/http/http_detached_connection.h"
#include "platform/http/http_server.h"
#include "platform/log/log.h"

#include <algorithm>

namespace tembrel {
namespace {

const QString kServerArea = QStringLiteral("server");

QByteArray notFoundBody()
{
    return QByteArrayLiteral("{\"error\":\"not_found\"}");
}

} // namespace

// Peer routes go in first and handle() takes the first match, so a web route added later with the
// same method and path cannot replace one of them.
TransferHttpServer::TransferHttpServer(QString receiveDir, quint16 port, SettingsStore *settings,
                                       ReceiveServerTimings timings, ServerClock clock, QObject *parent)
    : QObject(parent), m_port(port), m_timings(timings),
      m_sessions(std::make_shared<ReceiveSessions>(std::move(receiveDir), std::move(clock))), m_history(settings)
{
    addRoute("GET", "/api/tembrel/v1/info", &TransferHttpServer::handleInfo);
    addRoute("GET", "/api/tembrel/v1/avatar", &TransferHttpServer::handleAvatar);
    addRoute("POST", "/api/tembrel/v1/register", &TransferHttpServer::handleRegister);
    addRoute("POST", "/api/tembrel/v1/prepare-upload", &TransferHttpServer::handlePrepareUpload);
    addRoute("POST", "/api/tembrel/v1/upload", &TransferHttpServer::handleUpload);
    addRoute("GET", "/api/tembrel/v1/upload-status", &TransferHttpServer::handleUploadStatus);
    addRoute("POST", "/api/tembrel/v1/cancel", &TransferHttpServer::handleCancel);
    m_extractor = [this](QString archivePath, std::shared_ptr<ReceiveSession> session) {
        return extractCompressed(std::move(archivePath), std::move(session));
    };
}

// Handlers still running come back to sessions that are no longer current, and end without touching the server.
TransferHttpServer::~TransferHttpServer()
{
    // The sessions object is shared, so dropping this reference may not destroy it; it has to be
    // closed explicitly.
    m_sessions->close();
}

// Wraps a member function in a lambda, so that peer and web routes are stored and called as the
// same HttpHandler type. The final false keeps the route served whatever the web receiver switch
// says.
template <typename Method> void TransferHttpServer::addRoute(const char *method, const char *path, Method handler)
{
    m_routes.push_back(Route{QString::fromLatin1(method), QString::fromLatin1(path),
                             [this, handler](const HttpRequest &request, HttpBodyReader &body, HttpResponse &response) {
                                 return (this->*handler)(request, body, response);
                             },
                             false});
}

// The flag is tested for each request, so setWebReceiverEnabled() works at once without adding or
// removing routes.
void TransferHttpServer::addWebRoute(QString method, QString path, HttpHandler handler)
{
    m_routes.push_back(Route{std::move(method), std::move(path), std::move(handler), true});
}

bool TransferHttpServer::isListening() const
{
    return m_listener != nullptr;
}

// While stopped this is only the configured port, so check isListening() before taking it for a
// bound one.
quint16 TransferHttpServer::actualPort() const
{
    return m_listener ? m_listener->port() : m_port;
}

// The body has no co_await, so no other event-loop work comes between the check for a listener and
// the new one being stored. The settings for address and TLS are read here once, for this
// listener.
QCoro::Task<> TransferHttpServer::start()
{
    if (m_listener)
        co_return;
    // Spawned rather than awaited, so binding does not wait for the stored history.
    spawn(kServerArea, m_history.load());
    const QString kind = m_securityContext ? QStringLiteral("HTTPS") : QStringLiteral("HTTP");
    logLine(kServerArea,
            QStringLiteral("binding %1 on %2:%3 (constructor port=%3)...").arg(kind, m_address.toString()).arg(m_port));
    auto listener =
        std::make_unique<HttpServer>([this](const HttpRequest &request, HttpBodyReader &body,
                                            HttpResponse &response) { return handle(request, body, response); },
                                     m_timings.connections);
    std::optional<HttpTlsCredentials> tls;
    if (m_securityContext)
        tls = HttpTlsCredentials{m_securityContext->certificateChainPem, m_securityContext->privateKeyPem};
    // The listener is still a local here. A failed bind throws and destroys it, m_listener stays
    // null, and a later start() can try again.
    if (const std::optional<QString> error = listener->listen(m_port, tls, m_address)) {
        logLine(kServerArea, QStringLiteral("bind FAILED: %1 port=%2 error=%3").arg(kind).arg(m_port).arg(*error));
        logLine(kServerArea, QStringLiteral("bind stack: %1").arg(noStackTrace()));
        throw StateError(QStringLiteral("Failed to bind %1 server on port %2: %3").arg(kind).arg(m_port).arg(*error));
    }
    m_listener = std::move(listener);
    m_sessions->setListening(true);
    const quint16 boundPort = m_listener->port();
    logLine(
        kServerArea,
        QStringLiteral("bound OK: %1 actualPort=%2 address=%3").arg(kind).arg(boundPort).arg(m_listener->address()));
    // Kind and port are captured by value, because the signal can fire long after this coroutine's
    // locals are gone.
    connect(m_listener.get(), &HttpServer::listenError, this, [kind, boundPort](const QString &error) {
        logLine(kServerArea, QStringLiteral("listen error on %1 port=%2: %3").arg(kind).arg(boundPort).arg(error));
        logLine(kServerArea, QStringLiteral("listen stack: %1").arg(noStackTrace()));
    });
    // The timer exists from start() to stop(), so no periodic sweep runs while the server is
    // stopped.
    m_sweepTimer = std::make_unique<QTimer>();
    m_sweepTimer->setInterval(m_timings.sweepPeriod);
    connect(m_sweepTimer.get(), &QTimer::timeout, this,
            [this] { guard(QStringLiteral("transfer"), [this] { sweepStaleSessions(); }); });
    m_sweepTimer->start();
}

// Moving the listener out makes a second stop() return at once, even while the first still waits
// for sessions to end.
QCoro::Task<> TransferHttpServer::stop()
{
    if (!m_listener)
        co_return;
    // Counts as stopped from here on: a consent wait that comes back sees the new generation.
    std::unique_ptr<HttpServer> listener = std::move(m_listener);
    m_sessions->setListening(false);
    m_sweepTimer.reset();
    // Done before the first suspension below, so no consent wait can resume in between and find
    // its session unmarked.
    for (const auto &session : m_awaitingConsent)
        session->markWithdrawn();
    QPointer<TransferHttpServer> self(this);
    // The ids are copied first, since ending a session changes the open list and each co_await
    // lets other work change it too.
    QStringList ids;
    for (const ReceiveSessions::OpenSession &open : m_sessions->open())
        ids.append(open.session->sessionId);
    for (const QString &id : ids) {
        QCoro::Task<bool> ending = cancelSession(id, SessionEnd::serverStopped);
        co_await std::move(ending);
        // The listener belongs to this coroutine, so it is destroyed on this early return as well.
        if (!self)
            co_return;
    }
    // Comes last, so connections stay up while the sessions above are being ended.
    listener->stop();
}

// The streams close after stop(), so anything published while the sessions end still finds them
// open.
QCoro::Task<> TransferHttpServer::dispose()
{
    QPointer<TransferHttpServer> self(this);
    co_await stop();
    if (!self)
        co_return;
    m_incomingRequests.close();
    m_progress.close();
    m_fileCompleted.close();
    m_completed.close();
    m_failed.close();
    m_registerRequests.close();
    m_clipboardText.close();
}

// Request, body and response are taken by value: they must live in the coroutine frame while a
// handler is suspended, after the listener's callback has returned.
QCoro::Task<> TransferHttpServer::handle(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    // The path only: queries carry PINs and tokens, which never reach a log.
    const QString address = request.remoteAddress().isEmpty() ? QStringLiteral("?") : request.remoteAddress();
    logLine(kServerArea, QStringLiteral("→ %1 %2 from %3").arg(request.method(), request.path(), address));
    // Answers a browser's preflight before the route lookup, so any path gets the 204, even one
    // that has no route.
    if (request.method() == u"OPTIONS") {
        response.setHeader(QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*"));
        response.setHeader(QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("POST, GET, OPTIONS"));
        response.setHeader(QByteArrayLiteral("Access-Control-Allow-Headers"),
                           QByteArrayLiteral("Content-Type, X-Tembrel-Pin"));
        response.send(204, {}, {});
        co_return;
    }
    // Method and path must both match exactly. GET on /api/tembrel/v1/upload finds nothing, as
    // only POST is registered there, and gets a 404 rather than a 405. A web route looks just as
    // unknown while the web receiver is off.
    const auto route = std::find_if(m_routes.begin(), m_routes.end(), [&](const Route &candidate) {
        return candidate.method == request.method() && candidate.path == request.path() &&
               (!candidate.webOnly || m_webReceiverEnabled);
    });
    if (route == m_routes.end()) {
        response.send(404, replies::kPlainContentType, notFoundBody());
        co_return;
    }
    // A copy: a route added while this one runs must not move it.
    const HttpHandler handler = route->handler;
    std::exception_ptr failure;
    try {
        co_await handler(request, body, response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The server may have been destroyed while the handler was suspended, so the error path uses
    // only locals and free functions, no members.
    const QString text = errorText(failure);
    logLine(kServerArea,
            QStringLiteral("handler error for %1 %2 from %3: %4").arg(request.method(), request.path(), address, text));
    logLine(kServerArea, QStringLiteral("handler stack: %1").arg(noStackTrace()));
    // Once the head is out the status cannot change: a handler that fails after sending 200 just
    // has its response ended. A failure while answering is dropped, since there is nobody left to
    // tell.
    try {
        if (!response.headSent())
            response.send(500, replies::kJsonContentType, json::dumpBytes(replies::errorBody(text)));
        response.end();
    } catch (...) {
    }
}

// Without local info the answer holds only name, version and session count, so a peer must not
// rely on the other keys.
QCoro::Task<> TransferHttpServer::handleInfo(HttpRequest, HttpBodyReader, HttpResponse response)
{
    Json body = Json::object();
    body["name"] = "Tembrel";
    body["version"] = "1.0";
    body["activeSessions"] = m_sessions->open().size();
    if (m_localInfo) {
        const LocalDeviceInfoSnapshot &info = *m_localInfo;
        body["alias"] = json::fromText(info.alias);
        body["fingerprint"] = json::fromText(info.fingerprint);
        body["deviceModel"] = json::fromTextOrNull(info.deviceModel);
        body["deviceType"] = json::fromText(info.deviceType);
        // The bound port while listening, which is the one a peer can reach.
        body["port"] = actualPort();
        body["protocol"] = m_securityContext ? "https" : "http";
        body["download"] = true;
        // Hash, emoji and colour tag are left out when empty instead of being sent as empty text.
        if (!info.avatarHash.isEmpty())
            body["avatarHash"] = json::fromText(info.avatarHash);
        if (!info.emoji.isEmpty())
            body["emoji"] = json::fromText(info.emoji);
        if (!info.colorTag.isEmpty())
            body["colorTag"] = json::fromText(info.colorTag);
    }
    response.send(200, replies::kJsonContentType, json::dumpBytes(body));
    // With no co_await in the body, this statement is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

// Missing local info, a missing avatar and an empty one all give the same 404.
QCoro::Task<> TransferHttpServer::handleAvatar(HttpRequest, HttpBodyReader, HttpResponse response)
{
    if (!m_localInfo || !m_localInfo->avatar || m_localInfo->avatar->isEmpty()) {
        replies::respondJson(response, 404, replies::errorBody(QStringLiteral("no avatar")));
        co_return;
    }
    if (!m_localInfo->avatarHash.isEmpty()) {
        // HTTP wants an entity tag in double quotes, so the hash ab12 goes out as "ab12". With
        // no-cache a client may store the picture but must ask again before reusing it.
        response.setHeader(QByteArrayLiteral("etag"), '"' + m_localInfo->avatarHash.toUtf8() + '"');
        response.setHeader(QByteArrayLiteral("cache-control"), QByteArrayLiteral("no-cache"));
    }
    response.send(200, QByteArrayLiteral("image/png"), *m_localInfo->avatar);
}

// Reads and parses the body inside the try, then answers outside it. A refused body budget gets
// the busy answer, other standard exceptions a 400 with their text, and success an ok followed by
// the register event.
QCoro::Task<> TransferHttpServer::handleRegister(HttpRequest request, HttpBodyReader body, HttpResponse response)
{
    QPointer<TransferHttpServer> self(this);
    std::optional<SenderInfo> info;
    QString failure;
    try {
        QCoro::Task<replies::HeldBody> reading = replies::readBody(
            body, kRegisterBodyLimit, m_bodyBudget.open(request.remoteAddress()), m_timings.wholeBodyTimeout);
        const replies::HeldBody held = co_await std::move(reading);
        if (!self)
            co_return;
        // An empty address becomes no address, so the sender record does not carry an empty string
        // as its IP.
        const std::optional<QString> ip =
            request.remoteAddress().isEmpty() ? std::nullopt : std::optional<QString>(request.remoteAddress());
        info = SenderInfo::fromRegisterJson(replies::parseObject(held.text), ip);
    } catch (const replies::BodyBudgetExceeded &) {
        if (self)
            replies::respondBusy(response);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Needed again here, because a read that failed after a suspension lands in the catch above
    // and skips the check inside the try.
    if (!self)
        co_return;
    if (!info) {
        replies::respondJson(response, 400, replies::errorBody(failure));
        co_return;
    }
    Json ok = Json::object();
    ok["ok"] = true;
    replies::respondJson(response, 200, ok);
    // A sender without a fingerprint still gets its ok but is not announced to listeners.
    if (!info->fingerprint.isEmpty())
        m_registerRequests.add(*info);
}

// An id with no open session is not an error. Cancelling the same session twice answers 200 both
// times, first with cancelled true, then with false.
QCoro::Task<> TransferHttpServer::handleCancel(HttpRequest request, HttpBodyReader, HttpResponse response)
{
    const std::optional<QString> sessionId = request.query(QStringLiteral("sessionId"));
    if (!sessionId) {
        replies::respondJson(response, 400, replies::errorBody(QStringLiteral("missing_parameters")));
        co_return;
    }
    QPointer<TransferHttpServer> self(this);
    QCoro::Task<bool> ending = cancelSession(*sessionId, SessionEnd::senderCancelled);
    const bool cancelled = co_await std::move(ending);
    if (!self)
        co_return;
    Json body = Json::object();
    body["cancelled"] = cancelled;
    replies::respondJson(response, 200, body);
}

// Returns a snapshot that shares ownership, so a session in it stays valid for the caller after it
// has ended.
QList<std::shared_ptr<ReceiveSession>> TransferHttpServer::activeSessions() const
{
    QList<std::shared_ptr<ReceiveSession>> out;
    for (const ReceiveSessions::OpenSession &open : m_sessions->open())
        out.append(open.session);
    return out;
}

// Pausing twice must change nothing: a second Completer would replace the one that waiters already
// hold, and resume() would then never wake them.
void TransferHttpServer::pause(const QString &sessionId)
{
    ReceiveSessions::OpenSession *open = m_sessions->find(sessionId);
    if (!open || open->control.paused)
        return;
    open->control.paused = true;
    open->control.resumeSignal = std::make_shared<Completer<>>();
}

void TransferHttpServer::resume(const QString &sessionId)
{
    ReceiveSessions::OpenSession *open = m_sessions->find(sessionId);
    if (!open || !open->control.paused)
        return;
    // The flag is cleared and the signal taken out before completing it, so a woken waiter sees
    // the session running, and a new pause() can store a fresh signal that is not overwritten
    // here.
    open->control.paused = false;
    if (auto signal = std::exchange(open->control.resumeSignal, nullptr))
        signal->complete();
}

// An unknown id reads as not paused, the same as a running session.
TransferHttpServer::ControlState TransferHttpServer::controlState(const QString &sessionId) const
{
    const ReceiveSessions::OpenSession *open = m_sessions->find(sessionId);
    return ControlState{false, open && open->control.paused};
}

// Drops the result of cancelSession(), so the caller does not learn whether a session was open.
QCoro::Task<> TransferHttpServer::cancel(QString sessionId)
{
    QCoro::Task<bool> ending = cancelSession(sessionId, SessionEnd::receiverCancelled);
    co_await std::move(ending);
}

// The entry is stamped with the sessions' clock, so a clock passed to the constructor also sets
// the history times.
void TransferHttpServer::archiveToHistory(const ReceiveSession &session, TransferOutcome outcome,
                                          std::optional<QString> error)
{
    m_history.archive(TransferHistoryEntry::fromSession(session, outcome, std::move(error), now()));
}

} // namespace tembrel
