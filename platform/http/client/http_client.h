#pragma once

#include "platform/http/client/curl_handle_pool.h"
#include "platform/http/client/http_call.h"
#include "platform/http/client/http_client_request.h"
#include "platform/http/client/http_client_types.h"

#include <QCoroTask>
#include <QObject>

#include <curl/curl.h>

#include <memory>
#include <unordered_map>

namespace tembrel {

class CurlMultiDriver;

// HTTP/1.1 client on libcurl's multi interface, run on the Qt event loop. One client shares its connections and
// its per-host limit between all its calls. HTTP/1.1 only, no proxy from the environment, no
// "Expect: 100-continue", every server certificate accepted (see HttpClientOptions::inspectCertificate).
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(HttpClientOptions options = {}, QObject *parent = nullptr);
    // Aborts every call still running.
    ~HttpClient() override;

    // Starts the request at once; the call reports its end through HttpCall::result().
    std::shared_ptr<HttpCall> start(HttpClientRequest request);
    // Starts the request and waits for its end.
    QCoro::Task<HttpClientResult> send(HttpClientRequest request);

    // Aborts every running call; calls started later fail at once as Aborted.
    void close();
    bool isClosed() const { return m_closed; }

    const HttpClientOptions &options() const { return m_options; }

private:
    friend class HttpCall;

    // Takes a running call out of the multi handle, closing its connection.
    void detach(HttpCall &call);
    void onDone(CURL *easy, CURLcode code);
    // Takes back the handle of a call that no multi handle holds any more.
    void recycle(HttpCall &call);

    const HttpClientOptions m_options;
    std::unique_ptr<CurlMultiDriver> m_driver;
    CurlHandlePool m_handles;
    std::unordered_map<CURL *, std::shared_ptr<HttpCall>> m_running;
    bool m_closed = false;
};

} // namespace tembrel
