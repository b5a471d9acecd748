#include "core/services/transfer/send/send_requests.h"

#include "core/services/discovery/service/http_discovery.h"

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

qint64 answerCap(SendCall call)
{
    switch (call) {
    case SendCall::info:
        return HttpDiscovery::kMaxInfoBytes; // the record discovery reads from the same route
    case SendCall::prepareUpload:
        // One token per announced file: never more than the announcement a receiver takes.
        return 64LL * 1024 * 1024;
    case SendCall::upload:
    case SendCall::uploadStatus:
    case SendCall::cancel:
        // A small JSON object whose error detail or reason may quote a path and a system message: room for the
        // longest path there is (32,767 UTF-16 units), escaped.
        return 128 * 1024;
    }
    return 0;
}

HttpClientRequest sendRequest(SendCall call, QByteArray url)
{
    HttpClientRequest request;
    request.method =
        call == SendCall::info || call == SendCall::uploadStatus ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST");
    request.url = std::move(url);
    request.maxResponseBytes = answerCap(call);
    return request;
}

QCoro::Task<HttpClientResponse> getWithTimeout(HttpClient &client, SendCall call, QByteArray url,
                                               std::chrono::milliseconds limit, std::vector<std::stop_token> abort)
{
    HttpClientRequest request = sendRequest(call, std::move(url));
    request.timeout = limit;
    return responseOf(client.start(std::move(request)), std::move(abort));
}

qsizetype utf16Length(QByteArrayView utf8)
{
    if (!utf8.isValidUtf8()) {
        return QString::fromUtf8(utf8).size(); // each bad sequence becomes a replacement character
    }
    // Every character has one lead byte; those of four bytes are two UTF-16 units.
    qsizetype units = 0;
    for (const char byte : utf8) {
        const auto b = static_cast<unsigned char>(byte);
        units += (b & 0xc0) != 0x80 ? 1 : 0;
        units += b >= 0xf0 ? 1 : 0;
    }
    return units;
}

} // namespace tembrel
