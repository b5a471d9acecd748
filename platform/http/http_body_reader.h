#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

namespace detail {
struct HttpExchange;
}

enum class BodyFailure {
    None,
    ConnectionLost, // the peer went away (or the server stopped) before the body's framing ended
    Malformed,      // the chunked framing was broken
    Cut,            // the request was cut off by an answer
    TooSlow,        // the body came too slowly before its route authorised it, or not whole in its reader's time
};

// One step of reading a request body: bytes, the end of the body by its framing, or a failure.
struct BodyChunk
{
    enum class Kind { Data, End, Failed };

    Kind kind = Kind::End;
    QByteArray data;
    BodyFailure failure = BodyFailure::None;
    QString error;

    bool isData() const { return kind == Kind::Data; }
    bool isEnd() const { return kind == Kind::End; }
    bool isFailed() const { return kind == Kind::Failed; }
};

struct BodyReadResult
{
    enum class Status { Complete, TooLarge, Refused, Failed };

    Status status = Status::Complete;
    QByteArray data;
    QString error;

    bool ok() const { return status == Status::Complete; }
};

// Reads the body of one request as it arrives. The connection buffers a bounded amount ahead of the reader; a
// reader that stops reading stops the socket reads, so the sender is held by TCP and memory stays bounded. Copies of
// a reader share one body; calls after the request is over answer as a failed body. Event-loop thread only.
class HttpBodyReader
{
public:
    explicit HttpBodyReader(std::shared_ptr<detail::HttpExchange> exchange);

    // The next bytes of the body (at least one byte), its end, or a failure. Asks a client that expects it for the
    // body with "100 Continue" first. One read at a time.
    QCoro::Task<BodyChunk> readChunk();

    // Asked before a whole-body read makes room for more bytes, with the room it would then hold in all; false
    // refuses the body. Room is made as the bytes come (the next power of two, up to the declared length), never for
    // the declared length at once, so a body that is announced large and sent slowly holds little.
    using HoldCheck = std::function<bool(qint64 bytes)>;

    // The whole body, refused as too large at once when the declared length exceeds the limit and otherwise as soon
    // as the bytes read pass it, and refused (Refused) when `mayHold` says no; the rest is then left unread. With a
    // time limit, a body that is not whole within it fails (BodyFailure::TooSlow) and its connection is not read
    // further: however steady its pace, a sender cannot keep the room it holds for long.
    QCoro::Task<BodyReadResult> readAll(qint64 limit, HoldCheck mayHold = {},
                                        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

    // Body bytes buffered for this reader and not yet taken.
    qint64 bufferedBytes() const;

    // The route has checked that this sender may send this body (its session and token, or its PIN and size). From
    // then on the body may come as slowly as it likes or stall (a paused upload), and its connection never gives way
    // to a new one. Before it, a body must keep a minimum pace (HttpServerLimits).
    void authorise();

private:
    std::shared_ptr<detail::HttpExchange> m_exchange;
};

} // namespace tembrel
