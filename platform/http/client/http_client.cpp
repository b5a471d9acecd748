#include "platform/http/client/http_client.h"

#include "platform/http/client/curl_multi_driver.h"

#include <algorithm>

namespace tembrel {

namespace {

// Spare handles kept: enough for the requests one send keeps running at once.
constexpr std::size_t kSpareHandles = 8;

} // namespace

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_driver(std::make_unique<CurlMultiDriver>([this](CURL *easy, CURLcode code) { onDone(easy, code); })),
      m_handles(kSpareHandles)
{
    curl_multi_setopt(m_driver->multi(), CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(std::max(0, m_options.maxConnectionsPerHost)));
}

HttpClient::~HttpClient()
{
    close();
}

std::shared_ptr<HttpCall> HttpClient::start(HttpClientRequest request)
{
    auto call = std::make_shared<HttpCall>(HttpCall::Key{}, QPointer<HttpClient>(this));
    if (m_closed) {
        call->fail({HttpClientErrorKind::Aborted, 0, QStringLiteral("client closed")});
        return call;
    }
    if (!call->prepare(std::move(request), m_options, m_handles.take())) {
        recycle(*call);
        return call;
    }
    if (!m_driver->add(call->easy())) {
        recycle(*call);
        call->fail({HttpClientErrorKind::Protocol, 0, QStringLiteral("cannot start the transfer")});
        return call;
    }
    m_running.emplace(call->easy(), call);
    // The request goes out in this turn; the driver may report other calls finished meanwhile, and their owners
    // may close this client, so nothing of it is touched after this.
    m_driver->runDue();
    return call;
}

QCoro::Task<HttpClientResult> HttpClient::send(HttpClientRequest request)
{
    const auto call = start(std::move(request));
    co_return co_await call->result();
}

void HttpClient::close()
{
    m_closed = true;
    auto running = std::move(m_running);
    m_running.clear();
    for (auto &[easy, call] : running) {
        m_driver->remove(easy);
        call->fail({HttpClientErrorKind::Aborted, 0, QStringLiteral("client closed")});
    }
}

void HttpClient::detach(HttpCall &call)
{
    const auto found = m_running.find(call.easy());
    if (found == m_running.end()) {
        return;
    }
    m_driver->remove(call.easy());
    m_running.erase(found);
    recycle(call);
}

void HttpClient::onDone(CURL *easy, CURLcode code)
{
    const auto found = m_running.find(easy);
    if (found == m_running.end()) {
        return;
    }
    const auto call = found->second;
    m_running.erase(found);
    m_driver->remove(easy);
    HttpClientResult result = call->outcome(code);
    recycle(*call);
    // Curl has returned and the event loop, not a caller, caused this: resuming here saves a turn of the loop
    // (and its wake-up) per request.
    call->finish(std::move(result), HttpCall::Wake::Now);
}

void HttpClient::recycle(HttpCall &call)
{
    CURL *easy = call.releaseEasy();
    if (call.m_request.streamBody) {
        // Curl keeps the upload buffer of a streamed body, sized for that request, until the handle is freed.
        curl_easy_cleanup(easy);
    } else {
        m_handles.give(easy);
    }
}

} // namespace tembrel
