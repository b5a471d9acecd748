/*
 * Copies a parsed head into the Qt value that handlers receive, so the request stays valid without
 * the parser. Method, path and query become text read as UTF-8, while header names and values stay
 * raw bytes. Lookups then scan the query list, which keeps the order sent and any repeats.
 */
#include "platform/http/http_request.h"

#include "platform/http/http_request_parser.h"

#include <algorithm>
#include <limits>

namespace tembrel {

namespace {

// The explicit size keeps a zero byte, which "%00" in a query decodes to, from ending the text
// early.
QString utf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

HttpRequest HttpRequest::fromHead(const ParsedRequestHead &head, const QString &remoteAddress)
{
    HttpRequest request;
    request.m_method = utf8(head.method);
    request.m_path = utf8(head.path);
    for (const ParsedQueryItem &item : head.query)
        request.m_query.append({utf8(item.name), utf8(item.value)});
    for (const ParsedHeaderField &field : head.fields)
        request.m_headers.add(bytes(field.name), bytes(field.value));
    if (head.contentLength) {
        // Lengths past qint64 cannot be streamed anyway; they read as the largest one so limits refuse them.
        request.m_contentLength =
            static_cast<qint64>(std::min<std::uint64_t>(*head.contentLength, std::numeric_limits<qint64>::max()));
    }
    request.m_chunked = head.chunked;
    request.m_remoteAddress = remoteAddress;
    return request;
}

std::optional<QString> HttpRequest::query(const QString &name) const
{
    // Walks backwards so that the last repeat wins: "a=1&a=2" gives "2". Unlike header names,
    // parameter names are case-sensitive.
    for (auto it = m_query.crbegin(); it != m_query.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return std::nullopt;
}

QStringList HttpRequest::queryValues(const QString &name) const
{
    QStringList found;
    for (const auto &[key, value] : m_query) {
        if (key == name)
            found.append(value);
    }
    return found;
}

} // namespace tembrel
