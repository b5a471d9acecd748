#pragma once

#include "platform/http/http_body_reader.h"
#include "platform/http/http_handler.h"
#include "platform/http/http_request_parser.h"
#include "platform/http/http_server_limits.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace tembrel {

class HttpDetachedConnection;
class TlsSession;

namespace detail {
struct HttpExchange;
}

// One accepted connection: TLS handshake, request heads, bodies, answers, keep-alive, and its close. It owns its
// socket and serves one request at a time (pipelined requests wait in the input). Deletes itself (deleteLater) when
// the connection is over; handlers keep only the shared exchange, never this object.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    // `tls` is the connection's TLS session, none for plain HTTP.
    HttpConnection(QTcpSocket *socket, std::unique_ptr<TlsSession> tls, const HttpServerLimits &limits,
                   HttpHandler handler, QObject *parent);
    ~HttpConnection() override;

    // How much a connection has earned, least first: under pressure the server takes the place of the least.
    enum class Standing {
        Idle,             // a kept-alive connection waiting for its next request, its last answer sent
        NoHead,           // TLS handshake, or a request head not yet complete
        UnauthorisedBody, // a head whose body still comes (or is drained) and that no route has authorised
        Answering,        // a request whose body is complete (or absent), being answered
        Authorised,       // a body its route has authorised: never given up for another connection
    };

    // Drops the connection at once (the server's forced stop): running handlers find it gone.
    void abortNow();
    // Drops the connection at once to make room for a new one: running handlers find it gone.
    void evict();
    bool isOpen() const { return m_phase != Phase::Over; }
    Standing standing() const;
    // Body bytes held by this connection and its socket that no handler has taken yet.
    qint64 bufferedBytes() const;

private:
    friend class HttpBodyReader;
    friend class HttpResponse;
    friend struct HandlerRun;

    enum class Phase { Handshake, WaitingHead, Exchange, Draining, Over };

    // Called through the handles of the current exchange.
    void wantBody(detail::HttpExchange &exchange);
    void bodyAuthorised(detail::HttpExchange &exchange);
    // Fails the body as too slow and stops reading it.
    void cutBody(detail::HttpExchange &exchange, const QString &why);
    void bodyTaken(detail::HttpExchange &exchange);
    void sendBody(detail::HttpExchange &exchange, const QByteArray &bytes);
    void finishResponse(detail::HttpExchange &exchange);
    void cutExchange(detail::HttpExchange &exchange);
    std::unique_ptr<HttpDetachedConnection> detach(detail::HttpExchange &exchange);
    void handlerFinished(detail::HttpExchange &exchange, const QString &failure);
    void stepAfterExchange();
    qint64 pendingWriteBytes() const;

    void advanceHandshake();
    void handshakeDone();
    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onTimeout();
    void schedulePump();
    void readWhatIsLeft();
    void pump();
    // Appends up to `max` plain bytes from the peer to the input (decrypted for TLS); how many.
    qint64 readInput(qint64 max);
    void tlsEnded();
    void readHead();
    void startExchange();
    void readBody();
    enum class SocketReads { Allowed, None };
    // Feeds the body to the exchange: what is already in the input and, when allowed, what the socket holds.
    void readBodyBytes(SocketReads reads = SocketReads::Allowed);
    void updateBodyPace();
    void paceWindowEnded();
    void afterExchange();
    void beginNextRequest();
    void appendHead(detail::HttpExchange &exchange, QByteArray &out);
    void writeOut(const QByteArray &bytes);
    void reject(int status, const std::string &reason);
    void closeGracefully(BodyFailure why, const QString &text);
    void finish(const QString &why);
    bool mine(const detail::HttpExchange &exchange) const;

    QPointer<QTcpSocket> m_socket;
    HttpServerLimits m_limits;
    HttpHandler m_handler;
    QString m_remoteAddress;
    Phase m_phase;
    QTimer m_timer;
    QByteArray m_input;
    bool m_inputNeedsMore = false;
    bool m_pumpScheduled = false;
    // None for plain HTTP; the session goes with the socket when the connection is handed over or closes.
    std::unique_ptr<TlsSession> m_tls;
    // The peer ended the TLS session or sent bad records: the connection ends on a later turn.
    bool m_tlsEndScheduled = false;
    // No byte of the next request yet: its time-out ends the connection without an answer.
    bool m_awaitingFirstByte = false;
    bool m_heldByBackpressure = false;
    // At least one request was answered here: waiting for the next one makes the connection idle.
    bool m_servedRequest = false;
    // Body bytes read from the socket in the current pace window of an unauthorised body.
    qint64 m_paceBytes = 0;
    // The body came too slowly (or not whole in time) and was failed: the socket is not read for it any more.
    bool m_bodyCut = false;
    // A handler is being started, or the step after an exchange runs straight on: the step after an exchange that
    // ends then is queued, so requests never nest inside one another.
    bool m_nestedStep = false;
    // The handler of a new exchange runs up to its first wait; a body it asks for meanwhile is read at once, and
    // whatever else has come is read once it waits.
    bool m_startingHandler = false;
    // The handler being started has already finished: its start is followed by the step after the exchange.
    bool m_finishedWhileStarting = false;
    std::unique_ptr<HttpRequestParser> m_parser;
    std::shared_ptr<detail::HttpExchange> m_exchange;
};

} // namespace tembrel
