#pragma once

#include "platform/http/http_detached_connection.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>

namespace tembrel {

namespace detail {
struct HttpExchange;
}

// A streamed write returns once the socket holds at most this many unsent bytes, so a download is paced by the
// network and never sits whole in memory.
inline constexpr qint64 kResponseWriteLowWaterBytes = 1024 * 1024;

// The answer to one request. Status and headers can change until the head goes out (at the first write, send or
// end); afterwards those calls, and every call once the answer is finished or the peer is gone, do nothing. Copies
// share one answer, so another handler may cut this request. Event-loop thread only.
class HttpResponse
{
public:
    explicit HttpResponse(std::shared_ptr<detail::HttpExchange> exchange);

    bool headSent() const;
    // The connection is there and the answer not finished.
    bool isOpen() const;

    void setStatus(int status);
    void setHeader(const QByteArray &name, const QByteArray &value);
    void addHeader(const QByteArray &name, const QByteArray &value);
    // Without a length a streamed body goes out chunked.
    void setContentLength(qint64 length);
    // "Connection: close", and the connection closes once the answer is out.
    void setNotPersistent();

    // The whole answer at once, with its Content-Length.
    void send(int status, const QByteArray &contentType, const QByteArray &body);
    // Streams body bytes, sending the head first when it is not out. Returns when the socket has taken them up to
    // the low-water mark (or at once when the peer is gone).
    QCoro::Task<> write(QByteArray bytes);
    // Finishes the answer (sending the head first when it is not out). A body shorter than its declared length
    // closes the connection after it, so the peer sees a cut body.
    void end();

    // Answers (when the head is not out yet) and closes the connection, waking this request's pending body read at
    // once with BodyFailure::Cut. Meant for a request whose body may still be arriving.
    void cut(int status, const QByteArray &contentType, const QByteArray &body);

    // Hands the live connection over without writing anything: it leaves parsing, time-outs and the server's stop.
    // Null when the head is out or the connection is gone. The body reader fails from then on.
    std::unique_ptr<HttpDetachedConnection> detach();

private:
    std::shared_ptr<detail::HttpExchange> m_exchange;
};

} // namespace tembrel
