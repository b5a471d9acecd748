/*
 * Turns a client error into one line of text: describe() starts from the fixed phrase kindText()
 * gives for the kind, then appends the message and the errno, each only when there is one.
 */
#include "platform/http/client/http_client_types.h"

namespace tembrel {

QString HttpClientError::kindText(HttpClientErrorKind kind)
{
    switch (kind) {
    case HttpClientErrorKind::ConnectTimedOut:
        return QStringLiteral("connect time-out");
    case HttpClientErrorKind::TimedOut:
        return QStringLiteral("time-out");
    case HttpClientErrorKind::Refused:
        return QStringLiteral("connection refused");
    case HttpClientErrorKind::Unreachable:
        return QStringLiteral("unreachable");
    case HttpClientErrorKind::Tls:
        return QStringLiteral("TLS error");
    case HttpClientErrorKind::Closed:
        return QStringLiteral("connection closed");
    case HttpClientErrorKind::BodyTooLarge:
        return QStringLiteral("answer too large");
    case HttpClientErrorKind::Aborted:
        return QStringLiteral("aborted");
    case HttpClientErrorKind::Protocol:
        return QStringLiteral("protocol error");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("error");
}

QString HttpClientError::describe() const
{
    QString text = kindText(kind);
    if (!message.isEmpty()) {
        text += QStringLiteral(": ") + message;
    }
    // Kind Refused with message "no answer" and errno 111 gives "connection refused: no answer
    // (errno 111)"; without both, "connection refused".
    if (osErrno != 0) {
        text += QStringLiteral(" (errno %1)").arg(osErrno);
    }
    return text;
}

} // namespace tembrel
