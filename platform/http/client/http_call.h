#pragma once

#include "platform/http/client/http_client_request.h"
#include "platform/http/client/http_client_types.h"

#include <QCoroTask>
#include <QPointer>

#include <curl/curl.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace tembrel {

class HttpClient;

// One request in flight, shared by the caller and the client that runs it. Everything it reports (the end of the
// exchange, room for more body bytes) arrives in a later turn of the event loop, never inside the call that
// caused it.
//
// A streamed body works like a pipe: write() queues a piece and returns at once while fewer than the request's
// bodyBufferBytes are waiting, else when curl has taken them; finishBody() ends it. A body that gets no bytes
// pauses the transfer (nothing is sent, the connection stays open) until the next write(). The client keeps a
// running call alive on its own, so a streamed call must end with finishBody() or abort(): one that is simply
// dropped stays paused until its client closes.
class HttpCall : public std::enable_shared_from_this<HttpCall>
{
    struct Key
    {
    };

public:
    HttpCall(Key, QPointer<HttpClient> client);
    ~HttpCall();
    HttpCall(const HttpCall &) = delete;
    HttpCall &operator=(const HttpCall &) = delete;

    bool isFinished() const { return m_finished; }

    // The answer or the error. Returns at once once the call has finished.
    QCoro::Task<HttpClientResult> result();

    // Drops the request and closes its connection; result() then reports Aborted. No-op once finished.
    void abort();

    // Queues one piece of a streamed body. False when the request no longer takes bytes: it finished (the
    // server may have answered early), was aborted, or the body was already finished.
    QCoro::Task<bool> write(QByteArray piece);
    // Ends a streamed body after the bytes already written.
    void finishBody();
    // Whether write() would still take bytes.
    bool acceptsBody() const { return m_request.streamBody && !m_finished && !m_bodyFinished; }
    // Body bytes curl has taken so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    friend class HttpClient;

    // Coroutines suspended until something changes; resumed from the event loop.
    class Waiters
    {
    public:
        auto wait()
        {
            struct Awaiter
            {
                Waiters &waiters;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> handle) { waiters.m_handles.push_back(handle); }
                void await_resume() const noexcept {}
            };
            return Awaiter{*this};
        }
        void resumeAll();
        bool isEmpty() const { return m_handles.empty(); }

    private:
        std::vector<std::coroutine_handle<>> m_handles;
    };

    // Sets up `easy` (fresh or reset) for the request and holds it from here on, also when this fails: false with
    // the reason in the result when the request or curl refuses. A null handle fails.
    bool prepare(HttpClientRequest request, const HttpClientOptions &options, CURL *easy);
    CURL *easy() const { return m_easy; }
    // Gives the handle up once no multi handle holds it; the call reaches curl no more.
    CURL *releaseEasy() { return std::exchange(m_easy, nullptr); }
    // The answer or error as curl reports it for the handle, which the client has taken out of its multi handle
    // after curl returned. The call ends with finish(..., Wake::Now).
    HttpClientResult outcome(CURLcode code);
    // Ends the call from a caller's own call (abort, close, a refused start): its waiters resume in a later turn.
    void fail(HttpClientError error);

    // How the waiters of an ended call are resumed.
    enum class Wake { Now, Later };

    bool hasCompleteAnswer() const;
    void finish(HttpClientResult result, Wake wake);
    void wakeTransfer();
    void scheduleWake();
    void resumeWaiters();

    static size_t onHeader(char *data, size_t size, size_t count, void *call);
    static size_t onBody(char *data, size_t size, size_t count, void *call);
    static size_t onRead(char *buffer, size_t size, size_t count, void *call);
    static int onConnected(void *call, char *, char *, int, int);

    QPointer<HttpClient> m_client;
    HttpClientRequest m_request;
    CURL *m_easy = nullptr;
    curl_slist *m_headerList = nullptr;
    char m_errorText[CURL_ERROR_SIZE] = {};

    // Streamed body waiting for curl.
    std::deque<QByteArray> m_pending;
    qsizetype m_frontOffset = 0;
    qint64 m_buffered = 0;
    qint64 m_bodyBytesSent = 0;
    bool m_bodyFinished = false;
    bool m_transferPaused = false;
    bool m_wakeScheduled = false;
    Waiters m_bodyWaiters;
    Waiters m_endWaiters;

    // Answer as it arrives.
    HttpClientResponse m_response;
    std::optional<qint64> m_declaredLength;
    bool m_headComplete = false;
    bool m_tooLarge = false;
    bool m_connected = false;

    bool m_finished = false;
    HttpClientResult m_result;
};

} // namespace tembrel
