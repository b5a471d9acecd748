#include "core/services/transfer/send/send_requests.h"

#include <algorithm>

namespace tembrel {

HttpFailure::HttpFailure(HttpClientError error)
    : std::runtime_error(error.describe().toStdString()), m_error(std::move(error))
{
}

bool isAcceptablePeerValue(const QString &value)
{
    if (value.isEmpty() || value.size() > kMaxPeerValueLength) {
        return false;
    }
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QUrl urlWithQuery(const QString &base, const QString &path, const std::vector<std::pair<QString, QString>> &query)
{
    QByteArray encoded = (base + path).toUtf8();
    char separator = '?';
    for (const auto &[name, value] : query) {
        encoded += separator + name.toUtf8() + '=' + QUrl::toPercentEncoding(value);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QCoro::Task<HttpClientResponse> getWithTimeout(HttpClient &client, QUrl url, std::chrono::milliseconds limit)
{
    HttpClientRequest request;
    request.url = std::move(url);
    request.timeout = limit;
    auto call = client.start(std::move(request));
    HttpClientResult result = co_await call->result();
    if (!result.ok()) {
        throw HttpFailure(*result.error);
    }
    co_return std::move(result.response);
}

} // namespace tembrel
