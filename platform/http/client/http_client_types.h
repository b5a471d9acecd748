#pragma once

#include "platform/http/http_headers.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tembrel {

enum class HttpClientErrorKind {
    ConnectTimedOut, // no connection within the client's connect time-out
    TimedOut,        // the request's overall time-out ran out
    Refused,         // the port is closed
    Unreachable,     // no route, host down, or the name does not resolve
    Tls,             // handshake failed or the certificate was refused by the inspector
    Closed,          // the connection broke or the peer closed it before a complete answer
    BodyTooLarge,    // the answer declared or sent more than the request's cap
    Aborted,         // abort() or the client was closed
    Protocol,        // anything else: a malformed answer, a bad URL, a body shorter than announced
};

struct HttpClientError
{
    static QString kindText(HttpClientErrorKind kind);

    HttpClientErrorKind kind = HttpClientErrorKind::Protocol;
    int osErrno = 0; // errno of the failing socket call, 0 when the failure had none
    QString message;

    // "<kind>: <message> (errno N)", for logs and error texts.
    QString describe() const;
};

struct HttpClientResponse
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
};

// A complete answer, or the reason why there is none.
struct HttpClientResult
{
    std::optional<HttpClientError> error;
    HttpClientResponse response; // meaningful only when ok()

    bool ok() const { return !error; }
};

} // namespace tembrel
