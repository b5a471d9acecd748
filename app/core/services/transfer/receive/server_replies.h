#pragma once

#include "core/services/transfer/receive/request_body_budget.h"
#include "platform/http/http_body_reader.h"
#include "platform/http/http_request.h"
#include "platform/http/http_response.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stdexcept>

// The answers and reads every handler of the receive server shares.
namespace tembrel::replies {

inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";
inline constexpr char kPlainContentType[] = "text/plain; charset=utf-8";

// A body that is too long or not UTF-8 JSON text.
class BodyFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Status, JSON content type, "Access-Control-Allow-Origin: *" and the body; does nothing on an answer that is
// already out or a connection that is gone. Never throws.
void respondJson(HttpResponse &response, int status, const Json &body) noexcept;
// The same for a body already written as JSON text.
void respondJsonText(HttpResponse &response, int status, const QByteArray &text) noexcept;

// The same with "connection: close", for a request whose body may still be arriving: its body read ends at once.
void cutRequest(HttpResponse &response, int status, const Json &body) noexcept;

// {"error": code}
Json errorBody(const QString &code);

// A body that the bodies read whole, together, have no room for.
class BodyBudgetExceeded : public std::runtime_error
{
public:
    BodyBudgetExceeded() : std::runtime_error("server_busy") {}
};

// A body read whole, and what it holds of the budget, which the caller keeps while it uses the text.
struct HeldBody
{
    QByteArray text;
    RequestBodyBudget::Hold hold;
};

// The whole body as text, at most `limit` bytes, its room held in `hold` as it comes, and whole within `timeLimit`.
// Throws BodyFormatError "body too large" past the limit, and for bytes that are not UTF-8 or a body that did not
// arrive whole (in time); BodyBudgetExceeded when the budget, or the sender's share of it, has no room for it.
QCoro::Task<HeldBody> readBody(HttpBodyReader body, qint64 limit, RequestBodyBudget::Hold hold,
                               std::chrono::milliseconds timeLimit);

// Reads the body of a request that is to be refused and drops it, so that the refusal can follow on a connection
// that stays usable: a sender still sending when the answer comes would otherwise meet a closed connection, and
// most browsers then see a network error, not the answer. Gives up (false) at once when the declared length is
// above `limit`, when more than `limit` bytes come, when the body fails, or when it is not whole within
// `timeLimit`; the caller then cuts the request off instead. True when the whole body was read.
QCoro::Task<bool> discardBody(HttpBodyReader body, std::optional<qint64> declaredLength, qint64 limit,
                              std::chrono::milliseconds timeLimit);

// 503 {"error":"server_busy"}: the answer to a body that found no room.
void respondBusy(HttpResponse &response) noexcept;

// Parses UTF-8 JSON text that must be an object; throws BodyFormatError.
Json parseObject(const QByteArray &text);

// 16 bytes from the secure random source as 32 lower-case hex digits.
QString randomToken();
// `count` such tokens, drawn from the random source in one call.
QStringList randomTokens(qsizetype count);

// The time in microseconds in base 36, then a random token: unique and unguessable.
QString newSessionId(qint64 microsecondsSinceEpoch);

// Compares in constant time for texts of one length, so a PIN or an upload token cannot be guessed by timing.
bool secretMatches(const QByteArray &given, const QString &secret);

} // namespace tembrel::replies
