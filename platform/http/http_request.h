#pragma once

#include "platform/http/http_headers.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tembrel {

struct ParsedRequestHead;

// What a request said, as a plain value: the body is read separately (HttpBodyReader).
class HttpRequest
{
public:
    HttpRequest() = default;
    static HttpRequest fromHead(const ParsedRequestHead &head, const QString &remoteAddress);

    const QString &method() const { return m_method; }
    // The target up to "?", as sent (not percent-decoded).
    const QString &path() const { return m_path; }
    // The decoded value of a query parameter, or none when it is absent ("?a" and "?a=" give an empty text). When a
    // name repeats, the last value counts.
    std::optional<QString> query(const QString &name) const;
    QStringList queryValues(const QString &name) const;
    const QList<std::pair<QString, QString>> &queryItems() const { return m_query; }
    const HttpHeaders &headers() const { return m_headers; }
    // The declared Content-Length; none when the request has none (also for a chunked body).
    std::optional<qint64> contentLength() const { return m_contentLength; }
    bool isChunked() const { return m_chunked; }
    bool hasBody() const { return m_chunked || m_contentLength.value_or(0) > 0; }
    // The peer's address as dotted IPv4, empty when the connection gives none.
    const QString &remoteAddress() const { return m_remoteAddress; }
    bool isHead() const { return m_method == u"HEAD"; }

private:
    QString m_method;
    QString m_path;
    QList<std::pair<QString, QString>> m_query;
    HttpHeaders m_headers;
    std::optional<qint64> m_contentLength;
    bool m_chunked = false;
    QString m_remoteAddress;
};

} // namespace tembrel
