#include "platform/http/http_body_reader.h"

#include "platform/http/http_connection.h"
#include "platform/http/http_exchange.h"

#include <algorithm>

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
    m_exchange->bodyAuthorised = true;
    if (HttpConnection *connection = m_exchange->connection.data())
        connection->bodyAuthorised(*m_exchange);
}

QCoro::Task<BodyChunk> HttpBodyReader::readChunk()
{
    // The exchange is held here, so it stays valid across the wait whatever happens to the connection.
    const std::shared_ptr<detail::HttpExchange> exchange = m_exchange;
    if (exchange->bodyWakeup.hasWaiter())
        co_return BodyChunk{BodyChunk::Kind::Failed, {}, BodyFailure::None, QStringLiteral("another read is pending")};
    if (!exchange->bodyReady() && exchange->connection)
        exchange->connection->wantBody(*exchange);
    while (!exchange->bodyReady())
        co_await exchange->bodyWakeup.wait();

    if (!exchange->chunks.empty()) {
        BodyChunk chunk{BodyChunk::Kind::Data, std::move(exchange->chunks.front()), BodyFailure::None, {}};
        exchange->chunks.pop_front();
        exchange->bufferedBytes -= chunk.data.size();
        if (exchange->connection)
            exchange->connection->bodyTaken(*exchange);
        co_return chunk;
    }
    if (exchange->bodyEnded)
        co_return BodyChunk{};
    co_return BodyChunk{BodyChunk::Kind::Failed, {}, exchange->failure, exchange->failureText};
}

QCoro::Task<BodyReadResult> HttpBodyReader::readAll(qint64 limit, HoldCheck mayHold)
{
    const std::shared_ptr<detail::HttpExchange> exchange = m_exchange;
    if (exchange->requestLength.value_or(0) > limit)
        co_return BodyReadResult{BodyReadResult::Status::TooLarge, {}, QStringLiteral("body too large")};
    const BodyReadResult refused{BodyReadResult::Status::Refused, {}, QStringLiteral("no room for the body")};
    // Room for the declared length is made at once, so that is what the read holds from the start.
    qint64 held = exchange->requestLength.value_or(0);
    if (held > 0 && mayHold && !mayHold(held))
        co_return refused;
    BodyReadResult result;
    for (;;) {
        BodyChunk chunk = co_await readChunk();
        if (chunk.isEnd())
            co_return result;
        if (chunk.isFailed())
            co_return BodyReadResult{BodyReadResult::Status::Failed, {}, chunk.error};
        const qint64 size = result.data.size() + chunk.data.size();
        if (size > limit)
            co_return BodyReadResult{BodyReadResult::Status::TooLarge, {}, QStringLiteral("body too large")};
        if (size > held) {
            if (mayHold && !mayHold(size))
                co_return refused;
            held = size;
        }
        if (result.data.isEmpty() && exchange->requestLength > chunk.data.size())
            result.data.reserve(std::min(*exchange->requestLength, limit));
        result.data.append(chunk.data);
    }
}

} // namespace tembrel
