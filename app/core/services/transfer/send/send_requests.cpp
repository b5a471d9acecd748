#include "core/services/transfer/send/send_requests.h"

#include <algorithm>
#include <functional>
#include <memory>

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
    // The control characters (Unicode's category Cc) are exactly these two ranges: a test of each character's
    // category would look up a table per character of every token of a send.
    return std::none_of(value.begin(), value.end(), [](QChar c) {
        const char16_t unit = c.unicode();
        return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
    });
}

QByteArray urlWithQuery(const QString &base, const QString &path, const std::vector<std::pair<QString, QString>> &query)
{
    // Built as the bytes curl gets: a round trip through QUrl would parse and write the whole URL again.
    QByteArray encoded = (base + path).toUtf8();
    for (const auto &[name, value] : query) {
        appendQuery(encoded, name.toUtf8(), value);
    }
    return encoded;
}

void appendQuery(QByteArray &url, QByteArrayView name, const QString &value)
{
    url += url.contains('?') ? '&' : '?';
    url += name;
    url += '=';
    url += value.toUtf8().toPercentEncoding();
}

namespace {

QCoro::Task<HttpClientResponse> responseOf(std::shared_ptr<HttpCall> call, std::vector<std::stop_token> abort)
{
    // An abort ends the call in a later turn, never inside the stop request.
    std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> onAbort;
    for (const std::stop_token &signal : abort) {
        onAbort.push_back(std::make_unique<std::stop_callback<std::function<void()>>>(
            signal, std::function<void()>([raw = call.get()] { raw->abort(); })));
    }
    HttpClientResult result = co_await call->result();
    if (!result.ok()) {
        throw HttpFailure(*result.error);
    }
    co_return std::move(result.response);
}

} // namespace

QCoro::Task<HttpClientResponse> getWithTimeout(HttpClient &client, QByteArray url, std::chrono::milliseconds limit,
                                               std::vector<std::stop_token> abort)
{
    HttpClientRequest request;
    request.url = std::move(url);
    request.timeout = limit;
    return responseOf(client.start(std::move(request)), std::move(abort));
}

} // namespace tembrel
