#include "platform/http/http_connection.h"

#include "platform/http/http_detached_connection.h"
#include "platform/http/http_exchange.h"
#include "platform/http/http_reason_phrase.h"
#include "platform/http/socket_state.h"
#include "platform/http/tls_session.h"
#include "platform/log/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace tembrel {

namespace {

bool statusHasNoBody(int status)
{
    return status / 100 == 1 || status == 204 || status == 304;
}

bool isFramingHeader(const QByteArray &name)
{
    return name.compare("content-length", Qt::CaseInsensitive) == 0 ||
           name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 ||
           name.compare("connection", Qt::CaseInsensitive) == 0;
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray jsonError(const QString &text)
{
    const nlohmann::ordered_json body{{"error", text.toStdString()}};
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Body pieces up to this size go out in one write with the head or chunk line before them; larger ones are written
// on their own rather than copied.
constexpr qsizetype kCoalescedPieceBytes = 16 * 1024;

} // namespace

// Runs one handler to its end: the boundary where a handler's exception becomes a 500 answer.
struct HandlerRun
{
    static QCoro::Task<> run(HttpHandler handler, HttpRequest request, std::shared_ptr<detail::HttpExchange> exchange)
    {
        HttpBodyReader body(exchange);
        HttpResponse response(exchange);
        QString failure;
        try {
            co_await handler(request, body, response);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
            if (failure.isEmpty())
                failure = QStringLiteral("handler failed");
        } catch (...) {
            failure = QStringLiteral("handler failed");
        }
        if (!failure.isEmpty()) {
            logLine(QStringLiteral("http"),
                    QStringLiteral("handler error for %1 %2: %3").arg(request.method(), request.path(), failure));
            response.send(500, QByteArrayLiteral("application/json; charset=utf-8"), jsonError(failure));
        }
        if (HttpConnection *connection = exchange->connection.data())
            connection->handlerFinished(*exchange, failure);
    }
};

HttpConnection::HttpConnection(QTcpSocket *socket, std::unique_ptr<TlsSession> tls, const HttpServerLimits &limits,
                               HttpHandler handler, QObject *parent)
    : QObject(parent), m_socket(socket), m_limits(limits), m_handler(std::move(handler)),
      m_remoteAddress(peerIPv4(*socket)), m_phase(tls ? Phase::Handshake : Phase::WaitingHead), m_tls(std::move(tls)),
      m_parser(std::make_unique<HttpRequestParser>(limits.maxHeaderBytes))
{
    socket->setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(socket, &QIODevice::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QIODevice::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpConnection::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpConnection::onSocketError);
    if (m_tls) {
        m_timer.start(m_limits.tlsHandshakeTimeout);
    } else {
        m_awaitingFirstByte = true;
        m_timer.start(m_limits.headerTimeout);
        schedulePump();
    }
}

HttpConnection::~HttpConnection()
{
    if (m_exchange)
        m_exchange->release(BodyFailure::ConnectionLost, QStringLiteral("connection closed"));
}

void HttpConnection::abortNow()
{
    finish(QStringLiteral("server stopped"));
}

void HttpConnection::evict()
{
    finish(QStringLiteral("connection closed to make room for another"));
}

HttpConnection::Standing HttpConnection::standing() const
{
    switch (m_phase) {
    case Phase::WaitingHead:
        if (!m_awaitingFirstByte || !m_servedRequest)
            return Standing::NoHead;
        // Until the last answer has gone out the connection is not idle: closing it would lose that answer.
        return pendingWriteBytes() > 0 ? Standing::Answering : Standing::Idle;
    case Phase::Exchange:
        if (m_exchange && m_exchange->bodyAuthorised)
            return Standing::Authorised;
        return m_parser->messageComplete() ? Standing::Answering : Standing::UnauthorisedBody;
    case Phase::Draining:
        return Standing::UnauthorisedBody;
    case Phase::Handshake:
    case Phase::Over:
        break;
    }
    return Standing::NoHead;
}

qint64 HttpConnection::bufferedBytes() const
{
    qint64 bytes = m_input.size();
    if (m_exchange)
        bytes += m_exchange->bufferedBytes;
    if (m_socket)
        bytes += pendingReadBytes(*m_socket, m_tls.get());
    return bytes;
}

bool HttpConnection::mine(const detail::HttpExchange &exchange) const
{
    return m_phase != Phase::Over && exchange.connection == this && m_exchange.get() == &exchange;
}

qint64 HttpConnection::pendingWriteBytes() const
{
    return m_socket ? tembrel::pendingWriteBytes(*m_socket) : 0;
}

void HttpConnection::advanceHandshake()
{
    switch (m_tls->handshake(*m_socket)) {
    case TlsSession::Handshake::Pending:
        break;
    case TlsSession::Handshake::Done:
        handshakeDone();
        break;
    case TlsSession::Handshake::Failed:
        logLine(QStringLiteral("http"),
                QStringLiteral("TLS handshake failed from %1: %2").arg(m_remoteAddress, m_tls->errorText()));
        finish(m_tls->errorText());
        break;
    }
}

void HttpConnection::handshakeDone()
{
    m_phase = Phase::WaitingHead;
    m_awaitingFirstByte = true;
    m_timer.start(m_limits.headerTimeout);
    pump();
}

void HttpConnection::onReadyRead()
{
    if (m_phase == Phase::Handshake)
        advanceHandshake();
    else
        pump();
}

void HttpConnection::onBytesWritten()
{
    if (m_exchange && pendingWriteBytes() <= kResponseWriteLowWaterBytes)
        m_exchange->writeWakeup.wake();
}

void HttpConnection::onDisconnected()
{
    readWhatIsLeft();
    finish(QStringLiteral("connection closed by peer"));
}

void HttpConnection::onSocketError(QAbstractSocket::SocketError)
{
    if (m_phase == Phase::Handshake && m_socket)
        advanceHandshake();
    readWhatIsLeft();
    if (m_phase == Phase::Over || !m_socket)
        return;
    const QString text = m_socket->errorString();
    if (m_phase == Phase::Handshake)
        logLine(QStringLiteral("http"), QStringLiteral("TLS handshake failed from %1: %2").arg(m_remoteAddress, text));
    finish(text);
}

void HttpConnection::onTimeout()
{
    switch (m_phase) {
    case Phase::Handshake:
        logLine(QStringLiteral("http"), QStringLiteral("TLS handshake timed out from %1").arg(m_remoteAddress));
        finish(QStringLiteral("TLS handshake timed out"));
        break;
    case Phase::WaitingHead:
        if (m_awaitingFirstByte)
            closeGracefully(BodyFailure::ConnectionLost, QStringLiteral("idle connection closed"));
        else
            reject(408, "request head not received in time");
        break;
    case Phase::Draining:
        closeGracefully(BodyFailure::ConnectionLost, QStringLiteral("request body not received in time"));
        break;
    case Phase::Exchange:
        paceWindowEnded();
        break;
    case Phase::Over:
        break;
    }
}

// What arrived before the peer closed is handled before the close, as if it had been read when it was announced.
void HttpConnection::readWhatIsLeft()
{
    if (m_pumpScheduled && m_phase != Phase::Over)
        pump();
}

void HttpConnection::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

void HttpConnection::pump()
{
    m_pumpScheduled = false;
    if (!m_socket)
        return;
    switch (m_phase) {
    case Phase::WaitingHead:
        readHead();
        break;
    case Phase::Exchange:
        if (!m_bodyCut)
            readBody();
        break;
    case Phase::Draining:
        readBody();
        break;
    case Phase::Handshake:
    case Phase::Over:
        break;
    }
}

qint64 HttpConnection::readInput(qint64 max)
{
    if (!m_tls) {
        const qint64 available = std::min(m_socket->bytesAvailable(), max);
        if (available <= 0)
            return 0;
        m_input.append(m_socket->read(available));
        return available;
    }
    // Everything the socket holds is decrypted in one pass, so a fast body comes in large pieces rather than a
    // record at a time, each of which would cost the handler a wake-up, a file write and a hash step.
    const qint64 read = m_tls->decrypt(*m_socket, m_input, max);
    if (m_tls->ended() && !m_tlsEndScheduled) {
        // Ended on a later turn: this read may be deep inside an exchange's step.
        m_tlsEndScheduled = true;
        QMetaObject::invokeMethod(this, &HttpConnection::tlsEnded, Qt::QueuedConnection);
    }
    return read;
}

// A session the peer has ended (close_notify) ends the connection as a plain peer's close does; what came before it
// has been read. A record that does not decrypt ends it too.
void HttpConnection::tlsEnded()
{
    if (m_phase == Phase::Over)
        return;
    if (m_tls->failed())
        finish(m_tls->errorText());
    else
        finish(QStringLiteral("connection closed by peer"));
}

void HttpConnection::readHead()
{
    while (m_phase == Phase::WaitingHead && m_socket) {
        if (!m_input.isEmpty() && !m_inputNeedsMore) {
            const std::size_t used = m_parser->feedHead(view(m_input));
            m_input.remove(0, static_cast<qsizetype>(used));
            if (m_parser->failed())
                return reject(m_parser->errorStatus(), m_parser->errorText());
            if (m_parser->headComplete())
                return startExchange();
            m_inputNeedsMore = true;
        }
        if (readInput(kSocketReadStepBytes) <= 0)
            return;
        if (m_awaitingFirstByte) {
            m_awaitingFirstByte = false;
            m_timer.start(m_limits.headerTimeout);
        }
        m_inputNeedsMore = false;
    }
}

void HttpConnection::startExchange()
{
    m_timer.stop();
    const ParsedRequestHead &head = m_parser->head();
    auto exchange = std::make_shared<detail::HttpExchange>();
    exchange->connection = this;
    exchange->headRequest = head.method == "HEAD";
    HttpRequest request = HttpRequest::fromHead(head, m_remoteAddress);
    exchange->requestLength = request.contentLength();
    exchange->bodyEnded = m_parser->messageComplete();
    exchange->continuePending = head.expectsContinue && !exchange->bodyEnded;
    m_exchange = exchange;
    m_phase = Phase::Exchange;
    // The body bytes that came with the head are the handler's before it starts, so that it sees at once how much
    // of the body is here.
    if (!exchange->bodyEnded)
        readBodyBytes(SocketReads::None);
    {
        const bool outer = std::exchange(m_nestedStep, true);
        m_startingHandler = true;
        HandlerRun::run(m_handler, std::move(request), exchange);
        m_startingHandler = false;
        m_nestedStep = outer;
    }
    const bool finished = std::exchange(m_finishedWhileStarting, false);
    if (!mine(*exchange))
        return;
    if (finished)
        return stepAfterExchange();
    readBody();
}

void HttpConnection::readBody()
{
    readBodyBytes();
    updateBodyPace();
}

void HttpConnection::readBodyBytes(SocketReads reads)
{
    detail::HttpExchange &exchange = *m_exchange;
    const bool discard = m_phase == Phase::Draining;
    m_heldByBackpressure = false;
    const HttpRequestParser::BodySink sink = [&](std::string_view piece) {
        if (discard)
            return;
        // A piece that is the whole input is handed on as it is, without a copy.
        if (piece.data() == m_input.constData() && piece.size() == static_cast<std::size_t>(m_input.size()))
            exchange.pushChunk(m_input);
        else
            exchange.pushChunk(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
    };
    while (m_socket && !m_parser->messageComplete() && !m_parser->failed()) {
        if (!discard && exchange.bufferedBytes >= m_limits.maxBufferedBodyBytes) {
            // Leaving the socket unread lets its bounded buffer fill, and TCP then holds the sender.
            m_heldByBackpressure = true;
            return;
        }
        if (m_input.isEmpty() || m_inputNeedsMore) {
            if (reads == SocketReads::None)
                return;
            const qint64 read = readInput(kSocketReadStepBytes);
            if (read <= 0)
                return;
            m_paceBytes += read;
            m_inputNeedsMore = false;
        }
        const std::size_t used = m_parser->feed(view(m_input), sink);
        if (used == static_cast<std::size_t>(m_input.size())) {
            m_input.clear();
        } else {
            m_input.remove(0, static_cast<qsizetype>(used));
            m_inputNeedsMore = used == 0;
        }
    }
    if (!m_socket)
        return;
    if (m_parser->failed()) {
        exchange.failBody(BodyFailure::Malformed, QString::fromStdString(m_parser->errorText()));
        if (discard)
            closeGracefully(BodyFailure::Malformed, QString::fromStdString(m_parser->errorText()));
        return;
    }
    if (discard)
        return beginNextRequest();
    exchange.endBody();
}

void HttpConnection::wantBody(detail::HttpExchange &exchange)
{
    if (!mine(exchange))
        return;
    if (exchange.continuePending && !exchange.headSent && m_socket)
        writeOut(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    exchange.continuePending = false;
    // A handler asking while it is being started gets what has arrived at once, so a small body that came with its
    // head is there before the handler first waits and costs no turn of its own.
    if (m_startingHandler)
        readBody();
    else
        schedulePump();
}

void HttpConnection::bodyAuthorised(detail::HttpExchange &exchange)
{
    if (mine(exchange) && m_phase == Phase::Exchange)
        m_timer.stop();
}

// The pace clock of an unauthorised body runs only while the connection waits for the peer's bytes: not while the
// client waits for "100 Continue", nor while the handler has not taken what is buffered.
void HttpConnection::updateBodyPace()
{
    if (m_phase != Phase::Exchange)
        return;
    const bool waitingForPeer = m_socket && m_exchange && !m_exchange->bodyAuthorised && !m_bodyCut &&
                                !m_exchange->continuePending && !m_heldByBackpressure && !m_parser->messageComplete() &&
                                !m_parser->failed();
    if (!waitingForPeer) {
        m_timer.stop();
    } else if (!m_timer.isActive()) {
        m_paceBytes = 0;
        m_timer.start(m_limits.bodyPaceWindow);
    }
}

void HttpConnection::paceWindowEnded()
{
    if (!m_exchange)
        return;
    if (m_paceBytes >= m_limits.minBodyBytesPerWindow) {
        m_paceBytes = 0;
        m_timer.start(m_limits.bodyPaceWindow);
        return;
    }
    cutBody(*m_exchange, QStringLiteral("request body came too slowly"));
}

// The handler sees a failed body and answers as it does for one that ended early; its answer closes the connection.
void HttpConnection::cutBody(detail::HttpExchange &exchange, const QString &why)
{
    if (exchange.bodyEnded)
        return; // whole: nothing is cut
    if (mine(exchange) && m_phase == Phase::Exchange && !m_bodyCut) {
        m_bodyCut = true;
        m_timer.stop();
        logLine(QStringLiteral("http"), QStringLiteral("request body from %1 cut: %2").arg(m_remoteAddress, why));
    }
    exchange.failBody(BodyFailure::TooSlow, why);
}

void HttpConnection::bodyTaken(detail::HttpExchange &exchange)
{
    if (mine(exchange) && m_heldByBackpressure && exchange.bufferedBytes < m_limits.maxBufferedBodyBytes)
        schedulePump();
}

void HttpConnection::appendHead(detail::HttpExchange &exchange, QByteArray &out)
{
    const ParsedRequestHead &head = m_parser->head();
    const auto remaining = m_parser->bodyRemaining();
    // Unread body bytes must never be parsed as the next request: the connection stays only when the rest of the
    // body is short enough to read and drop after the answer.
    const bool bodySettled =
        m_parser->messageComplete() ||
        (!exchange.continuePending && remaining && *remaining <= static_cast<std::uint64_t>(m_limits.maxDrainBytes));
    exchange.keepAlive = head.keepAlive && head.version >= 11 && !exchange.notPersistent && bodySettled &&
                         exchange.failure == BodyFailure::None;

    if (!exchange.declaredLength) {
        if (const auto length = exchange.headers.value(QByteArrayLiteral("Content-Length"))) {
            bool ok = false;
            const qint64 value = length->trimmed().toLongLong(&ok);
            if (ok && value >= 0)
                exchange.declaredLength = value;
        }
    }

    out += "HTTP/1.1 ";
    out += QByteArray::number(exchange.status);
    out += ' ';
    out += httpReasonPhrase(exchange.status);
    out += "\r\n";
    for (const auto &[name, value] : exchange.headers.fields()) {
        if (!isFramingHeader(name)) {
            out += name;
            out += ": ";
            out += value;
            out += "\r\n";
        }
    }
    if (!statusHasNoBody(exchange.status)) {
        if (exchange.declaredLength) {
            out += "Content-Length: ";
            out += QByteArray::number(*exchange.declaredLength);
            out += "\r\n";
        } else if (!exchange.headRequest) {
            if (head.version >= 11) {
                exchange.chunkedFraming = true;
                out += "Transfer-Encoding: chunked\r\n";
            } else {
                exchange.keepAlive = false; // the body ends where the connection does
            }
        }
    }
    if (!exchange.keepAlive)
        out += "Connection: close\r\n";
    out += "\r\n";
    exchange.headSent = true;
    exchange.continuePending = false;
}

void HttpConnection::writeOut(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !m_socket)
        return;
    if (m_tls)
        m_tls->encrypt(*m_socket, bytes.constData(), bytes.size());
    else
        sendBytes(*m_socket, bytes.constData(), bytes.size());
}

void HttpConnection::sendBody(detail::HttpExchange &exchange, const QByteArray &bytes)
{
    if (!mine(exchange) || exchange.finished || !m_socket)
        return;
    // The head, the chunk line and a small piece leave in one write.
    QByteArray out;
    if (!exchange.headSent)
        appendHead(exchange, out);
    const bool noBody = bytes.isEmpty() || exchange.headRequest || statusHasNoBody(exchange.status);
    qsizetype length = bytes.size();
    if (!noBody && exchange.declaredLength)
        length = static_cast<qsizetype>(std::min<qint64>(length, *exchange.declaredLength - exchange.bodyBytesSent));
    if (noBody || length <= 0)
        return writeOut(out);
    const QByteArray piece = length == bytes.size() ? bytes : bytes.left(length);
    if (exchange.chunkedFraming) {
        out += QByteArray::number(length, 16);
        out += "\r\n";
    }
    if (length <= kCoalescedPieceBytes) {
        out += piece;
    } else {
        writeOut(out);
        writeOut(piece);
        out.clear();
    }
    if (exchange.chunkedFraming)
        out += "\r\n";
    writeOut(out);
    exchange.bodyBytesSent += length;
}

void HttpConnection::finishResponse(detail::HttpExchange &exchange)
{
    if (!mine(exchange) || exchange.finished || !m_socket)
        return;
    QByteArray out;
    if (!exchange.headSent) {
        if (!exchange.declaredLength && !exchange.headers.contains(QByteArrayLiteral("Content-Length")))
            exchange.declaredLength = 0;
        appendHead(exchange, out);
    }
    if (exchange.chunkedFraming)
        out += "0\r\n\r\n";
    writeOut(out);
    // The answer goes out now rather than on the socket's next write-ready turn: the peer waits for it before it
    // sends its next request.
    if (m_socket)
        m_socket->flush();
    exchange.finished = true;
    if (exchange.declaredLength && exchange.bodyBytesSent < *exchange.declaredLength && !exchange.headRequest &&
        !statusHasNoBody(exchange.status))
        exchange.keepAlive = false; // a short body: the peer must see it cut
}

void HttpConnection::cutExchange(detail::HttpExchange &exchange)
{
    if (mine(exchange))
        closeGracefully(BodyFailure::Cut, QStringLiteral("request cut off"));
}

std::unique_ptr<HttpDetachedConnection> HttpConnection::detach(detail::HttpExchange &exchange)
{
    if (!mine(exchange) || exchange.headSent || !m_socket)
        return nullptr;
    QTcpSocket *socket = m_socket.data();
    m_socket = nullptr;
    m_phase = Phase::Over;
    m_timer.stop();
    exchange.release(BodyFailure::ConnectionLost, QStringLiteral("connection handed over"));
    m_exchange.reset();
    deleteLater();
    // The socket now belongs to the holder: it leaves this connection's signals, time-outs and the server's stop.
    return std::make_unique<HttpDetachedConnection>(socket, std::move(m_tls), m_limits.lingerTimeout);
}

void HttpConnection::handlerFinished(detail::HttpExchange &exchange, const QString &failure)
{
    if (!mine(exchange))
        return;
    if (failure.isEmpty())
        finishResponse(exchange);
    else if (!exchange.finished)
        exchange.keepAlive = false; // the head was out before the failure: the peer gets a cut body
    // A handler resumed by an event of its own, such as its body reader's wake-up, has none of this connection's
    // code left to run below it, so the next request may start at once. One that finished while it was being
    // started takes that step once its start has returned.
    if (m_startingHandler) {
        m_finishedWhileStarting = true;
        return;
    }
    stepAfterExchange();
}

void HttpConnection::stepAfterExchange()
{
    // Inside another exchange's step the next one waits for a later turn, so requests never nest inside one another.
    if (m_nestedStep) {
        QMetaObject::invokeMethod(this, &HttpConnection::afterExchange, Qt::QueuedConnection);
        return;
    }
    m_nestedStep = true;
    afterExchange();
    m_nestedStep = false;
}

void HttpConnection::afterExchange()
{
    if (m_phase != Phase::Exchange || !m_exchange)
        return;
    detail::HttpExchange &exchange = *m_exchange;
    if (!exchange.keepAlive || m_parser->failed())
        return closeGracefully(BodyFailure::ConnectionLost, QStringLiteral("request is over"));
    if (!m_parser->messageComplete()) {
        exchange.chunks.clear();
        exchange.bufferedBytes = 0;
        m_phase = Phase::Draining;
        m_timer.start(m_limits.headerTimeout);
        return readBody();
    }
    beginNextRequest();
}

void HttpConnection::beginNextRequest()
{
    if (m_exchange) {
        m_exchange->release(BodyFailure::ConnectionLost, QStringLiteral("request is over"));
        m_exchange.reset();
    }
    m_parser = std::make_unique<HttpRequestParser>(m_limits.maxHeaderBytes);
    m_phase = Phase::WaitingHead;
    m_servedRequest = true;
    m_bodyCut = false;
    m_inputNeedsMore = false;
    m_heldByBackpressure = false;
    m_awaitingFirstByte = m_input.isEmpty();
    m_timer.start(m_awaitingFirstByte ? m_limits.keepAliveTimeout : m_limits.headerTimeout);
    readHead();
}

void HttpConnection::reject(int status, const std::string &reason)
{
    if (!m_socket)
        return;
    const QByteArray body = httpReasonPhrase(status) + ": " + QByteArray::fromStdString(reason);
    writeOut(QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) + ' ' + httpReasonPhrase(status) +
             "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body);
    closeGracefully(BodyFailure::Malformed, QString::fromStdString(reason));
}

void HttpConnection::closeGracefully(BodyFailure why, const QString &text)
{
    if (m_phase == Phase::Over)
        return;
    m_phase = Phase::Over;
    m_timer.stop();
    if (m_exchange)
        m_exchange->release(why, text);
    if (QTcpSocket *socket = m_socket.data()) {
        m_socket = nullptr;
        closeLingering(socket, std::move(m_tls), m_limits.lingerTimeout);
    }
    deleteLater();
}

void HttpConnection::finish(const QString &why)
{
    if (m_phase == Phase::Over)
        return;
    m_phase = Phase::Over;
    m_timer.stop();
    if (m_exchange)
        m_exchange->release(BodyFailure::ConnectionLost, why);
    if (QTcpSocket *socket = m_socket.data()) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
    }
    deleteLater();
}

} // namespace tembrel
