#pragma once

#include "core/services/security/tls_material.h"
#include "core/services/transfer/files/name_reservations.h"
#include "core/services/transfer/receive/receive_server_timings.h"
#include "core/services/transfer/receive/receive_sessions.h"
#include "core/services/transfer/receive/received_history.h"
#include "core/services/transfer/receive/request_body_budget.h"
#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/records/local_device_info_snapshot.h"
#include "core/services/transfer/records/receive_session.h"
#include "core/services/transfer/records/sender_info.h"
#include "platform/async/broadcast_stream.h"
#include "platform/async/completer.h"
#include "platform/http/http_handler.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

class HttpServer;
class HttpDetachedConnection;
class SettingsStore;

// Unpacks the stored archive of a compressed session into its destination; never fails towards its caller.
using ArchiveExtractor = std::function<QCoro::Task<>(QString archivePath, std::shared_ptr<ReceiveSession> session)>;

// The receiver's answer to "may this session send?": true accepts. A failure counts as no.
using ConsentHandler = std::function<QCoro::Task<bool>(std::shared_ptr<ReceiveSession> session)>;

// Why a session ends before it completes. It decides the session's history outcome, whether the receiver remembers
// the end for the sender's later uploads, and what its running uploads are told.
enum class SessionEnd {
    senderCancelled,   // the sender's cancel route
    receiverCancelled, // the user here cancelled
    serverStopped,
    timedOut,     // no activity for the idle time-out
    uploadFailed, // a protocol violation or a full disk during an upload
};

// The receiving half of the transfer engine: one HTTP or HTTPS server that every peer and every browser talks to.
// Its sessions (open and finished, their uploads, names and part files) live in a ReceiveSessions that the peer
// routes and the browser routes share; the server keeps the memory of sessions it ended, the received history and
// the inbound event streams. Sessions are handed out by shared pointer and only read by others. Every handler
// re-checks after each suspension that the server is still there and its session still the open one under its id.
// Event-loop thread only.
class TransferHttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kRegisterBodyLimit = 64 * 1024;
    static constexpr qint64 kPrepareBodyLimit = 64 * 1024 * 1024;
    // Space kept free beyond an announced total.
    static constexpr qint64 kFreeSpaceMargin = 32 * 1024 * 1024;

    // Controls of a receive as the queue shows them; `cancelled` is always false (a cancelled session is gone).
    struct ControlState
    {
        bool cancelled = false;
        bool paused = false;
    };

    // `settings` keeps the history (may be null in tests that need none) and must outlive the server.
    TransferHttpServer(QString receiveDir, quint16 port, SettingsStore *settings, ReceiveServerTimings timings = {},
                       ServerClock clock = &Timestamp::now, QObject *parent = nullptr);
    ~TransferHttpServer() override;

    // What the transfer service sets; handlers read the current value when they need it.
    void setConsentHandler(ConsentHandler handler) { m_consentHandler = std::move(handler); }
    void setActivePin(std::optional<QString> pin) { m_activePin = std::move(pin); }
    // While a PIN is required but could not be read, no PIN can be checked, so every prepare-upload and every
    // browser route that needs the PIN is refused.
    void setPinRequiredButUnknown(bool unknown) { m_pinRequiredButUnknown = unknown; }
    bool pinRequiredButUnknown() const { return m_pinRequiredButUnknown; }
    void setWebReceiverEnabled(bool enabled) { m_webReceiverEnabled = enabled; }
    bool webReceiverEnabled() const { return m_webReceiverEnabled; }
    // Takes effect at the next start.
    void setSecurityContext(std::optional<TlsServerContext> context) { m_securityContext = std::move(context); }
    void setLocalInfo(std::optional<LocalDeviceInfoSnapshot> info) { m_localInfo = std::move(info); }
    // Runs, as a finalizing step, when the last file of a compressed session is stored; unpacks the archive into
    // the session's destination unless replaced.
    void setArchiveExtractor(ArchiveExtractor extractor) { m_extractor = std::move(extractor); }

    // Every IPv4 interface by default; takes effect at the next start.
    void setBindAddress(QHostAddress address) { m_address = std::move(address); }

    // Binds the bind address at the port, plain or with TLS; nothing while listening. Throws StateError "Failed
    // to bind <kind> server on port <port>: <error>".
    QCoro::Task<> start();
    // Ends every session as "Server stopped" and drops every connection; nothing while stopped.
    QCoro::Task<> stop();
    // stop(), then closes the streams.
    QCoro::Task<> dispose();

    bool isListening() const;
    quint16 actualPort() const;
    int generation() const { return m_sessions->generation(); }
    const QString &receiveDir() const { return m_sessions->receiveDir(); }

    EventStream<TransferRequest> incomingRequests() const { return m_incomingRequests.stream(); }
    EventStream<TransferProgress> progress() const { return m_progress.stream(); }
    EventStream<FileCompleted> fileCompleted() const { return m_fileCompleted.stream(); }
    EventStream<TransferCompleted> completed() const { return m_completed.stream(); }
    EventStream<TransferFailed> failed() const { return m_failed.stream(); }
    EventStream<SenderInfo> registerRequests() const { return m_registerRequests.stream(); }
    EventStream<QString> clipboardText() const { return m_clipboardText.stream(); }

    // The open sessions in creation order.
    QList<std::shared_ptr<ReceiveSession>> activeSessions() const;
    // Newest first.
    QList<TransferHistoryEntry> history() const { return m_history.entries(); }
    void clearHistory() { m_history.clear(); }

    void pause(const QString &sessionId);
    void resume(const QString &sessionId);
    ControlState controlState(const QString &sessionId) const;
    QCoro::Task<> cancel(QString sessionId);

    // Ends idle sessions, drops old records and starts the staging sweep. Runs every sweep period.
    void sweepStaleSessions();

    // Routes served only while the web receiver is on, after the peer routes; unknown paths answer 404.
    void addWebRoute(QString method, QString path, HttpHandler handler);

    // Shared with the web receiver's routes.
    std::shared_ptr<ReceiveSessions> sessions() const { return m_sessions; }
    std::optional<QString> activePin() const { return m_activePin; }
    void archiveToHistory(const ReceiveSession &session, TransferOutcome outcome, std::optional<QString> error = {});
    void publishCompleted(const QString &sessionId) { m_completed.add(TransferCompleted{sessionId}); }
    Timestamp now() const { return m_sessions->now(); }

private:
    friend class TransferHttpServerTestAccess;

    struct ReceiverCancel
    {
        Timestamp at;
        QString reason; // "server_stopped", "timeout" or "cancelled"
    };

    struct Route
    {
        QString method;
        QString path;
        HttpHandler handler;
        bool webOnly = false;
    };

    // What a consent wait decided, and the connection taken over when it took longer than the fast path.
    struct ConsentOutcome
    {
        bool accepted = false;
        std::unique_ptr<HttpDetachedConnection> held;
    };

    template <typename Method> void addRoute(const char *method, const char *path, Method handler);
    QCoro::Task<> handle(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handleInfo(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handleAvatar(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handleRegister(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handleCancel(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handlePrepareUpload(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handleUpload(HttpRequest request, HttpBodyReader body, HttpResponse response);
    QCoro::Task<> handleUploadStatus(HttpRequest request, HttpBodyReader body, HttpResponse response);
    // The session, file and token an upload or upload-status request names; answers 400 or 410 itself and gives
    // none when the request cannot go on.
    struct UploadTarget
    {
        QString sessionId;
        QString fileId;
        QString token;
    };
    std::optional<UploadTarget> uploadTarget(const HttpRequest &request, HttpResponse &response);
    // The body loop of one upload, from its checks to the stored, verified file; aborts throw.
    QCoro::Task<std::pair<int, Json>> receiveFile(HttpRequest request, HttpBodyReader body,
                                                  std::shared_ptr<ReceiveSession> session, QString fileId,
                                                  qint64 offset, std::shared_ptr<UploadSlot> slot);
    // A request for a stored file of a session still being finalized (open), answered once the session's outcome is
    // known.
    QCoro::Task<> answerOnceFinalized(HttpResponse response, QString sessionId, QString fileId, QString token);
    void publishReceivedText(const IncomingFile &file);

    QCoro::Task<ConsentOutcome> awaitConsent(HttpResponse response, std::shared_ptr<ReceiveSession> session,
                                             ConsentHandler handler);
    // The answer to a prepare-upload, on the held connection when consent was asked; `text` is JSON text.
    static void replyPrepare(HttpResponse &response, std::unique_ptr<HttpDetachedConnection> &held, int status,
                             const QByteArray &text);
    static void replyPrepare(HttpResponse &response, std::unique_ptr<HttpDetachedConnection> &held, int status,
                             const Json &body);

    // Session ending (session_ending.cpp).
    // Ends the open session; `detail` is the failure's text for uploadFailed. True when a session was open.
    QCoro::Task<bool> cancelSession(QString sessionId, SessionEnd end, QString detail = {});
    // The history's error text of an ending: "Cancelled by sender", "cancelled", "Server stopped", "Session timed
    // out (no activity for 5m)" with the configured time-out, or the failure's own text.
    QString endReason(SessionEnd end, const QString &detail) const;
    void completeSession(const std::shared_ptr<ReceiveSession> &session);
    bool wasCancelledHere(const QString &sessionId);
    Json receiverCancelledBody(const QString &sessionId) const;
    void pruneReceiverCancels();
    void sweepStagingLeftovers();
    // Runs `step` while the session counts as finalizing: never swept, its staging folder kept, its upload active.
    QCoro::Task<> whileFinalizing(QString sessionId, std::function<QCoro::Task<>()> step);
    // Unpacks a compressed session's archive; never fails (compressed_session.cpp).
    QCoro::Task<> extractCompressed(QString archivePath, std::shared_ptr<ReceiveSession> session);

    quint16 m_port;
    QHostAddress m_address{QHostAddress::AnyIPv4};
    ReceiveServerTimings m_timings;

    ConsentHandler m_consentHandler;
    std::optional<QString> m_activePin;
    bool m_pinRequiredButUnknown = false;
    bool m_webReceiverEnabled = false;
    std::optional<TlsServerContext> m_securityContext;
    std::optional<LocalDeviceInfoSnapshot> m_localInfo;
    ArchiveExtractor m_extractor;

    std::unique_ptr<HttpServer> m_listener;
    std::vector<Route> m_routes;
    std::unique_ptr<QTimer> m_sweepTimer;

    std::shared_ptr<ReceiveSessions> m_sessions;
    RequestBodyBudget m_bodyBudget;
    std::vector<std::shared_ptr<ReceiveSession>> m_awaitingConsent;
    QHash<QString, ReceiverCancel> m_receiverCancels;

    ReceivedHistory m_history;

    BroadcastStream<TransferRequest> m_incomingRequests{QStringLiteral("server")};
    BroadcastStream<TransferProgress> m_progress{QStringLiteral("server")};
    BroadcastStream<FileCompleted> m_fileCompleted{QStringLiteral("server")};
    BroadcastStream<TransferCompleted> m_completed{QStringLiteral("server")};
    BroadcastStream<TransferFailed> m_failed{QStringLiteral("server")};
    BroadcastStream<SenderInfo> m_registerRequests{QStringLiteral("server")};
    BroadcastStream<QString> m_clipboardText{QStringLiteral("server")};
};

} // namespace tembrel
