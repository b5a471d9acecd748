/*
 * Each call checks the shared exchange first, then either records a value there for the head or
 * passes bytes and control to the connection. The exchange's connection pointer and finished flag
 * decide whether a call still acts, and headSent freezes the status, headers and length. After a
 * call into the connection the pointer is tested again before it is used.
 */
#include "platform/http/http_response.h"

#include "platform/http/http_connection.h"
#include "platform/http/http_exchange.h"

namespace tembrel {

HttpResponse::HttpResponse(std::shared_ptr<detail::HttpExchange> exchange) : m_exchange(std::move(exchange))
{
}

bool HttpResponse::headSent() const
{
    return m_exchange->headSent;
}

bool HttpResponse::isOpen() const
{
    return m_exchange->connection && !m_exchange->finished;
}

void HttpResponse::setStatus(int status)
{
    if (isOpen() && !headSent())
        m_exchange->status = status;
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    if (isOpen() && !headSent())
        m_exchange->headers.set(name, value);
}

void HttpResponse::addHeader(const QByteArray &name, const QByteArray &value)
{
    if (isOpen() && !headSent())
        m_exchange->headers.add(name, value);
}

void HttpResponse::setContentLength(qint64 length)
{
    if (isOpen() && !headSent() && length >= 0)
        m_exchange->declaredLength = length;
}

void HttpResponse::setNotPersistent()
{
    if (isOpen() && !headSent())
        m_exchange->notPersistent = true;
}

void HttpResponse::send(int status, const QByteArray &contentType, const QByteArray &body)
{
    if (!isOpen() || headSent())
        return;
    m_exchange->status = status;
    if (!contentType.isEmpty())
        m_exchange->headers.set(QByteArrayLiteral("Content-Type"), contentType);
    // Set before sendBody() because the head goes out with the first bytes and must carry the
    // length: 5 for a 5-byte body, 0 for an empty one.
    m_exchange->declaredLength = body.size();
    m_exchange->connection->sendBody(*m_exchange, body);
    if (m_exchange->connection)
        m_exchange->connection->finishResponse(*m_exchange);
}

QCoro::Task<> HttpResponse::write(QByteArray bytes)
{
    // The coroutine's own pointer keeps the exchange alive while it is suspended, even if this
    // HttpResponse is destroyed meanwhile.
    const std::shared_ptr<detail::HttpExchange> exchange = m_exchange;
    if (!exchange->connection || exchange->finished)
        co_return;
    exchange->connection->sendBody(*exchange, bytes);
    // Both conditions are tested again after each wake-up, as the connection may be gone by then.
    // With 3 MiB pending it waits; with exactly 1 MiB it returns.
    while (exchange->connection && exchange->connection->pendingWriteBytes() > kResponseWriteLowWaterBytes)
        co_await exchange->writeWakeup.wait();
}

void HttpResponse::end()
{
    if (isOpen())
        m_exchange->connection->finishResponse(*m_exchange);
}

void HttpResponse::cut(int status, const QByteArray &contentType, const QByteArray &body)
{
    if (!m_exchange->connection)
        return;
    if (!m_exchange->finished) {
        // Must come before send(), which puts the head out. If the head is already out, send()
        // does nothing and the connection is just cut below.
        m_exchange->notPersistent = true;
        send(status, contentType, body);
    }
    if (m_exchange->connection)
        m_exchange->connection->cutExchange(*m_exchange);
}

std::unique_ptr<HttpDetachedConnection> HttpResponse::detach()
{
    if (!m_exchange->connection || headSent())
        return nullptr;
    return m_exchange->connection->detach(*m_exchange);
}

} // namespace tembrel
