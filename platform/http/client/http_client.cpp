#include "platform/http/client/http_client.h"

#include "platform/http/client/curl_multi_driver.h"

#include <algorithm>

namespace tembrel {

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent), _options(std::move(options)),
      _driver(std::make_unique<CurlMultiDriver>([this](CURL *easy, CURLcode code) { onDone(easy, code); }))
{
    curl_multi_setopt(_driver->multi(), CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(std::max(0, _options.maxConnectionsPerHost)));
}

HttpClient::~HttpClient()
{
    close();
}

std::shared_ptr<HttpCall> HttpClient::start(HttpClientRequest request)
{
    auto call = std::make_shared<HttpCall>(HttpCall::Key{}, QPointer<HttpClient>(this));
    if (_closed) {
        call->fail({HttpClientErrorKind::Aborted, 0, QStringLiteral("client closed")});
        return call;
    }
    if (!call->prepare(std::move(request), _options)) {
        return call;
    }
    if (!_driver->add(call->easy())) {
        call->fail({HttpClientErrorKind::Protocol, 0, QStringLiteral("cannot start the transfer")});
        return call;
    }
    _running.emplace(call->easy(), call);
    return call;
}

QCoro::Task<HttpClientResult> HttpClient::send(HttpClientRequest request)
{
    const auto call = start(std::move(request));
    co_return co_await call->result();
}

void HttpClient::close()
{
    _closed = true;
    auto running = std::move(_running);
    _running.clear();
    for (auto &[easy, call] : running) {
        _driver->remove(easy);
        call->fail({HttpClientErrorKind::Aborted, 0, QStringLiteral("client closed")});
    }
}

void HttpClient::detach(HttpCall &call)
{
    const auto found = _running.find(call.easy());
    if (found == _running.end()) {
        return;
    }
    _driver->remove(call.easy());
    _running.erase(found);
}

void HttpClient::onDone(CURL *easy, CURLcode code)
{
    const auto found = _running.find(easy);
    if (found == _running.end()) {
        return;
    }
    const auto call = found->second;
    _running.erase(found);
    _driver->remove(easy);
    call->complete(code);
}

} // namespace tembrel
