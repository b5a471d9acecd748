/*
 * Looks up header fields by name and puts errors into words. Both lookups walk the stored list
 * from the front and share one case-insensitive comparison, so they agree on which fields match.
 * The text of an error is built on the phrase for its kind.
 */
#include "platform/http/client/http_types.h"

namespace tembrel::http {

namespace {
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

std::optional<QByteArray> HttpHeaders::value(QByteArrayView name) const
{
    for (const auto &[fieldName, fieldValue] : _fields) {
        if (sameName(fieldName, name)) {
            // The first match in stored order wins: with "Accept: a" before "accept: b",
            // value("ACCEPT") gives a and values() gives both. A field present with an empty value
            // returns that value, not nullopt.
            return fieldValue;
        }
    }
    return std::nullopt;
}

QList<QByteArray> HttpHeaders::values(QByteArrayView name) const
{
    QList<QByteArray> found;
    for (const auto &[fieldName, fieldValue] : _fields) {
        if (sameName(fieldName, name)) {
            found.append(fieldValue);
        }
    }
    // Empty when no field matches.
    return found;
}

QString kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectTimedOut:
        return QStringLiteral("connect time-out");
    case HttpErrorKind::TimedOut:
        return QStringLiteral("time-out");
    case HttpErrorKind::Refused:
        return QStringLiteral("connection refused");
    case HttpErrorKind::Unreachable:
        return QStringLiteral("unreachable");
    case HttpErrorKind::Tls:
        return QStringLiteral("TLS error");
    case HttpErrorKind::Closed:
        return QStringLiteral("connection closed");
    case HttpErrorKind::BodyTooLarge:
        return QStringLiteral("answer too large");
    case HttpErrorKind::Aborted:
        return QStringLiteral("aborted");
    case HttpErrorKind::Protocol:
        return QStringLiteral("protocol error");
    }
    return QStringLiteral("error");
}

QString HttpError::describe() const
{
    QString text = kindName(kind);
    if (!message.isEmpty()) {
        text += QStringLiteral(": ") + message;
    }
    // Zero stands for no errno, so the suffix is left out.
    if (osErrno != 0) {
        text += QStringLiteral(" (errno %1)").arg(osErrno);
    }
    return text;
}

} // namespace tembrel::http
