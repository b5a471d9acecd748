#pragma once

#include "platform/http/client/http_client_request.h"
#include "platform/http/client/http_client_types.h"

#include <QCoroTask>
#include <QPointer>

#include <curl/curl.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

namespace tembrel {

class HttpClient;

// One request in flight, shared by the caller and the client that runs it. Everything it reports (the end of the
// exchange, room for more body bytes) arrives in a later turn of the event loop, never inside the call that
// caused it.
//
// A streamed body works like a pipe: write() queues a piece and returns at once while fewer than
// kBodyBufferBytes are waiting, else when curl has taken them; finishBody() ends it. A body that gets no bytes
// pauses the transfer (nothing is sent, the connection stays open) until the next write().
class HttpCall : public std::enable_shared_from_this<HttpCall>
{
    struct Key
    {
    };

public:
    // Body bytes held for curl before write() waits; the writer wakes again once half of them are sent.
    static constexpr qint64 kBodyBufferBytes = 1024 * 1024;

    HttpCall(Key, QPointer<HttpClient> client);
    ~HttpCall();
    HttpCall(const HttpCall &) = delete;
    HttpCall &operator=(const HttpCall &) = delete;

    bool isFinished() const { return _finished; }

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
    bool acceptsBody() const { return _request.streamBody && !_finished && !_bodyFinished; }
    // Body bytes curl has taken so far.
    qint64 bodyBytesSent() const { return _bodyBytesSent; }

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
                void await_suspend(std::coroutine_handle<> handle) { waiters._handles.push_back(handle); }
                void await_resume() const noexcept {}
            };
            return Awaiter{*this};
        }
        void resumeAll();

    private:
        std::vector<std::coroutine_handle<>> _handles;
    };

    // Sets up the easy handle for the request; false with the reason in the result when curl refuses.
    bool prepare(HttpClientRequest request, const HttpClientOptions &options);
    CURL *easy() const { return _easy; }
    // The client has taken the handle out of its multi handle and reports curl's outcome.
    void complete(CURLcode code);
    void fail(HttpClientError error);

    bool hasCompleteAnswer() const;
    void finish(HttpClientResult result);
    void wakeTransfer();
    void scheduleWake();

    static size_t onHeader(char *data, size_t size, size_t count, void *call);
    static size_t onBody(char *data, size_t size, size_t count, void *call);
    static size_t onRead(char *buffer, size_t size, size_t count, void *call);
    static int onConnected(void *call, char *, char *, int, int);

    QPointer<HttpClient> _client;
    HttpClientRequest _request;
    CURL *_easy = nullptr;
    curl_slist *_headerList = nullptr;
    char _errorText[CURL_ERROR_SIZE] = {};

    // Streamed body waiting for curl.
    std::deque<QByteArray> _pending;
    qsizetype _frontOffset = 0;
    qint64 _buffered = 0;
    qint64 _bodyBytesSent = 0;
    bool _bodyFinished = false;
    bool _transferPaused = false;
    bool _wakeScheduled = false;
    Waiters _bodyWaiters;
    Waiters _endWaiters;

    // Answer as it arrives.
    HttpClientResponse _response;
    std::optional<qint64> _declaredLength;
    bool _headComplete = false;
    bool _tooLarge = false;
    bool _connected = false;

    bool _finished = false;
    HttpClientResult _result;
};

} // namespace tembrel
