/*
 * Provides the body reads, JSON answers and secret tokens that request handlers use. Reading a
 * body ties its bytes to a budget hold, and the text and the hold are returned together, so the
 * room stays taken while the text is in use. Failures in reading or parsing are thrown as typed
 * errors, while the answering functions swallow exceptions, so a handler can call them from its
 * own error path.
 */
#include "core/services/transfer/receive/server_replies.h"

#include "core/services/transfer/receive/first_of.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <memory>
#include <stop_token>
#include <vector>

namespace tembrel::replies {
namespace {

void prepare(HttpResponse &response, int status)
{
    response.setStatus(status);
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*"));
}

QString base36(qint64 value)
{
    return QString::number(static_cast<qulonglong>(value), 36);
}

QCoro::Task<> dropBody(HttpBodyReader body, qint64 limit, std::shared_ptr<bool> whole)
{
    // The loop goes on at exactly `limit` bytes, because only one more read can show that the body
    // ends there. With a limit of 10, a body of 10 bytes is whole, and one of 11 leaves the loop
    // with the flag still false.
    for (qint64 read = 0; read <= limit;) {
        const BodyChunk chunk = co_await body.readChunk();
        if (chunk.isEnd()) {
            *whole = true;
            co_return;
        }
        if (chunk.isFailed())
            co_return;
        read += chunk.data.size();
    }
}

} // namespace

QCoro::Task<bool> discardBody(HttpBodyReader body, std::optional<qint64> declaredLength, qint64 limit,
                              std::chrono::milliseconds timeLimit)
{
    // A missing length counts as 0 here; such a body is measured only as it is read.
    if (declaredLength.value_or(0) > limit)
        co_return false;
    // Shared, because a read still pending after the time limit may outlast this coroutine and
    // must not write to a dead local.
    const auto whole = std::make_shared<bool>(false);
    // The timer ends with the body, so no sleeper outlives a prompt body; a read still pending past the time limit
    // ends when the caller cuts the request off.
    std::stop_source endTimer;
    QCoro::Task<> waiting =
        firstOf(dropBody(std::move(body), limit, whole), sleepQuietly(timeLimit, endTimer.get_token()));
    co_await std::move(waiting);
    endTimer.request_stop();
    co_return *whole;
}

void respondJson(HttpResponse &response, int status, const Json &body) noexcept
{
    try {
        respondJsonText(response, status, json::dumpBytes(body));
    } catch (...) {
        // Writing the text failed: there is nothing to answer with.
    }
}

void respondJsonText(HttpResponse &response, int status, const QByteArray &text) noexcept
{
    try {
        if (!response.isOpen() || response.headSent())
            return;
        prepare(response, status);
        response.send(status, kJsonContentType, text);
    } catch (...) {
        // The connection went away while answering; nothing is left to tell.
    }
}

void cutRequest(HttpResponse &response, int status, const Json &body) noexcept
{
    try {
        if (!response.isOpen())
            return;
        response.setNotPersistent();
        // Once the head is out, its status and headers can no longer change, but the answer is
        // still cut.
        if (!response.headSent())
            prepare(response, status);
        response.cut(status, kJsonContentType, json::dumpBytes(body));
    } catch (...) {
    }
}

void respondBusy(HttpResponse &response) noexcept
{
    respondJsonText(response, 503, QByteArrayLiteral("{\"error\":\"server_busy\"}"));
}

Json errorBody(const QString &code)
{
    Json body = Json::object();
    body["error"] = json::fromText(code);
    return body;
}

QCoro::Task<HeldBody> readBody(HttpBodyReader body, qint64 limit, RequestBodyBudget::Hold hold,
                               std::chrono::milliseconds timeLimit)
{
    // A hold cannot be copied, so the check and this coroutine share one through a pointer. If a
    // throw below ends the read, the bytes go back when the last pointer to it goes.
    auto held = std::make_shared<RequestBodyBudget::Hold>(std::move(hold));
    // Named: g++ 12 mishandles temporaries with destructors inside co_await expressions.
    const HttpBodyReader::HoldCheck mayHold = [held](qint64 bytes) { return held->growTo(bytes); };
    QCoro::Task<BodyReadResult> reading = body.readAll(limit, mayHold, timeLimit);
    BodyReadResult result = co_await std::move(reading);
    // These two outcomes are told apart before the general failure test, so that a full budget
    // reaches the caller as its own exception type and not as a malformed body.
    if (result.status == BodyReadResult::Status::TooLarge)
        throw BodyFormatError("body too large");
    if (result.status == BodyReadResult::Status::Refused)
        throw BodyBudgetExceeded();
    if (!result.ok())
        throw BodyFormatError((QStringLiteral("body not received: ") + result.error).toStdString());
    // Checked in place: decoding a large body only to look at the result would cost twice its size in memory.
    if (!result.data.isValidUtf8())
        throw BodyFormatError("body is not valid UTF-8");
    // Moving the hold out leaves the shared one at 0 bytes, so the room is now given back by the
    // caller's copy alone.
    co_return HeldBody{std::move(result.data), std::move(*held)};
}

Json parseObject(const QByteArray &text)
{
    std::string error;
    std::optional<Json> parsed = json::parse(text, &error);
    if (!parsed)
        throw BodyFormatError("invalid JSON: " + error);
    // Valid JSON of another type, such as an array, is refused too, so callers can look up keys
    // without checking the type.
    if (!parsed->is_object())
        throw BodyFormatError(std::string("expected a JSON object, found ") + json::typeName(*parsed));
    return std::move(*parsed);
}

QString randomToken()
{
    return randomTokens(1).front();
}

QStringList randomTokens(qsizetype count)
{
    constexpr qsizetype kTokenBytes = 16;
    std::vector<unsigned char> bytes(static_cast<size_t>(count * kTokenBytes));
    // RAND_bytes returns 1 on success only; any other result throws, so no token is made from an
    // unfilled buffer. Three tokens take 48 bytes, and token i starts at byte i * 16.
    if (count > 0 && RAND_bytes(bytes.data(), int(bytes.size())) != 1)
        throw std::runtime_error("secure random source failed");
    QStringList tokens;
    tokens.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const auto *token = reinterpret_cast<const char *>(bytes.data()) + i * kTokenBytes;
        // fromRawData only points into the buffer; toHex makes the copy that outlives it.
        tokens.append(QString::fromLatin1(QByteArray::fromRawData(token, kTokenBytes).toHex()));
    }
    return tokens;
}

QString newSessionId(qint64 microsecondsSinceEpoch)
{
    // The time part varies in length, while the random part is always the last 32 characters. A
    // time of 1,000,000 microseconds gives "lfls" before them.
    return base36(microsecondsSinceEpoch) + randomToken();
}

bool secretMatches(const QByteArray &given, const QString &secret)
{
    const QByteArray expected = secret.toUtf8();
    // CRYPTO_memcmp needs two buffers of one length. Lengths are compared as UTF-8 bytes, and a
    // difference returns early, so timing may show the length but not where the contents differ.
    if (given.size() != expected.size())
        return false;
    return CRYPTO_memcmp(given.constData(), expected.constData(), size_t(given.size())) == 0;
}

} // namespace tembrel::replies
