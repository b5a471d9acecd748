/*
 * Hands a request body to a coroutine, chunk by chunk or whole, out of an exchange shared with the
 * connection. A single read asks the connection for the body, waits until the exchange is ready,
 * takes one chunk and reports the room it freed. The whole-body read loops over that step and adds
 * a size limit, the caller's consent to growth and a deadline. The exchange can outlive its
 * connection, so the connection is tested before each use.
 */
#include "platform/http/http_body_reader.h"

#include "platform/http/http_connection.h"
#include "platform/http/http_exchange.h"

#include <QTimer>

#include <algorithm>
#include <bit>

namespace tembrel {

HttpBodyReader::HttpBodyReader(std::shared_ptr<detail::HttpExchange> exchange) : m_exchange(std::move(exchange))
{
}

qint64 HttpBodyReader::bufferedBytes() const
{
    return m_exchange->bufferedBytes;
}

void HttpBodyReader::authorise()
{
    // Kept on the exchange, so it holds even when the connection is already gone.
    m_exchange->bodyAuthorised = true;
    if (HttpConnection *connection = m_exchange->connection.data())
        connection->bodyAuthorised(*m_exchange);
}

QCoro::Task<BodyChunk> HttpBodyReader::readChunk()
{
    // The exchange is held here, so it stays valid across the wait whatever happens to the connection.
    const std::shared_ptr<detail::HttpExchange> exchange = m_exchange;
    // A second read at the same time fails by itself, with BodyFailure::None, and leaves the
    // pending read and the buffered bytes untouched.
    if (exchange->bodyWakeup.hasWaiter())
        co_return BodyChunk{BodyChunk::Kind::Failed, {}, BodyFailure::None, QStringLiteral("another read is pending")};
    if (!exchange->bodyReady() && exchange->connection)
        exchange->connection->wantBody(*exchange);
    // Readiness is tested again after each wake-up, as waking alone does not prove there is
    // something to take.
    while (!exchange->bodyReady())
        co_await exchange->bodyWakeup.wait();

    // Buffered chunks go out before the end or a failure is reported, so bytes that came ahead of
    // a failure still reach the caller.
    if (!exchange->chunks.empty()) {
        BodyChunk chunk{BodyChunk::Kind::Data, std::move(exchange->chunks.front()), BodyFailure::None, {}};
        exchange->chunks.pop_front();
        // Lowered before bodyTaken(), so the connection sees the count without this chunk.
        exchange->bufferedBytes -= chunk.data.size();
        if (exchange->connection)
            exchange->connection->bodyTaken(*exchange);
        co_return chunk;
    }
    if (exchange->bodyEnded)
        co_return BodyChunk{};
    co_return BodyChunk{BodyChunk::Kind::Failed, {}, exchange->failure, exchange->failureText};
}

QCoro::Task<BodyReadResult> HttpBodyReader::readAll(qint64 limit, HoldCheck mayHold,
                                                    std::optional<std::chrono::milliseconds> timeLimit)
{
    const std::shared_ptr<detail::HttpExchange> exchange = m_exchange;
    const std::optional<qint64> declared = exchange->requestLength;
    // An undeclared length counts as 0 here; the check on the running size in the loop then
    // enforces the limit.
    if (declared.value_or(0) > limit)
        co_return BodyReadResult{BodyReadResult::Status::TooLarge, {}, QStringLiteral("body too large")};
    // Declared after the exchange, so it is stopped before the exchange it points at is let go.
    QTimer deadline;
    if (timeLimit) {
        const QString why = QStringLiteral("request body not whole within %1 ms").arg(timeLimit->count());
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &deadline, [target = exchange.get(), why] {
            if (HttpConnection *connection = target->connection.data())
                connection->cutBody(*target, why);
            else
                target->failBody(BodyFailure::TooSlow, why);
        });
        deadline.start(*timeLimit);
    }
    // Never more room than the body can need; a declared length is the length the body has (the parser holds it to
    // that).
    const qint64 ceiling = declared ? std::min(*declared, limit) : limit;
    qint64 room = 0;
    BodyReadResult result;
    for (;;) {
        BodyChunk chunk = co_await readChunk();
        if (chunk.isEnd())
            co_return result;
        if (chunk.isFailed())
            co_return BodyReadResult{BodyReadResult::Status::Failed, {}, chunk.error};
        // A failed body is not whole, whatever is still buffered of it.
        if (exchange->failure != BodyFailure::None)
            co_return BodyReadResult{BodyReadResult::Status::Failed, {}, exchange->failureText};
        const qint64 size = result.data.size() + chunk.data.size();
        if (size > limit)
            co_return BodyReadResult{BodyReadResult::Status::TooLarge, {}, QStringLiteral("body too large")};
        if (size > room) {
            // With a limit of 100000 and no declared length, 5000 bytes get room for 8192, while
            // 70000 would round up to 131072 and is held to 100000. mayHold is given this total,
            // not the increase.
            const qint64 grown = std::min(static_cast<qint64>(std::bit_ceil(static_cast<quint64>(size))), ceiling);
            if (mayHold && !mayHold(grown))
                co_return BodyReadResult{BodyReadResult::Status::Refused, {}, QStringLiteral("no room for the body")};
            room = grown;
            result.data.reserve(room);
        }
        result.data.append(chunk.data);
    }
}

} // namespace tembrel
