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

QCoro::Task<BodyReadResult> HttpBodyReader::readAll(qint64 limit)
{
    const std::shared_ptr<detail::HttpExchange> exchange = m_exchange;
    if (exchange->requestLength.value_or(0) > limit)
        co_return BodyReadResult{BodyReadResult::Status::TooLarge, {}, QStringLiteral("body too large")};
    BodyReadResult result;
    for (;;) {
        BodyChunk chunk = co_await readChunk();
        if (chunk.isEnd())
            co_return result;
        if (chunk.isFailed())
            co_return BodyReadResult{BodyReadResult::Status::Failed, {}, chunk.error};
        if (result.data.size() + chunk.data.size() > limit)
            co_return BodyReadResult{BodyReadResult::Status::TooLarge, {}, QStringLiteral("body too large")};
        // Once bytes come, room for the declared length is made at once instead of growing piece by piece.
        if (result.data.isEmpty() && exchange->requestLength > chunk.data.size())
            result.data.reserve(std::min(*exchange->requestLength, limit));
        result.data.append(chunk.data);
    }
}

} // namespace tembrel
