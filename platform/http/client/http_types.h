#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tembrel::http {

// Header fields in the order they were sent or received. Names compare case-insensitively; repeats are kept.
class HttpHeaders
{
public:
    void add(QByteArray name, QByteArray value) { _fields.append({std::move(name), std::move(value)}); }
    // The first value of the field, or none when it is absent.
    std::optional<QByteArray> value(QByteArrayView name) const;
    QList<QByteArray> values(QByteArrayView name) const;
    const QList<std::pair<QByteArray, QByteArray>> &fields() const { return _fields; }
    void clear() { _fields.clear(); }

private:
    QList<std::pair<QByteArray, QByteArray>> _fields;
};

enum class HttpErrorKind {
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

QString kindName(HttpErrorKind kind);

struct HttpError
{
    HttpErrorKind kind = HttpErrorKind::Protocol;
    int osErrno = 0; // errno of the failing socket call, 0 when the failure had none
    QString message;

    // "<kind>: <message> (errno N)", for logs and error texts.
    QString describe() const;
};

struct HttpResponse
{
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
};

// A complete answer, or the reason why there is none.
struct HttpResult
{
    std::optional<HttpError> error;
    HttpResponse response; // meaningful only when ok()

    bool ok() const { return !error; }
};

} // namespace tembrel::http
