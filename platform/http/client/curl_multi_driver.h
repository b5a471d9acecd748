#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <unordered_map>

class QSocketNotifier;

namespace tembrel {

// Runs one libcurl multi handle on the Qt event loop: curl says which sockets and which deadline it waits for,
// socket notifiers and a single-shot timer tell it when they are due. Finished transfers are reported to the
// owner after curl has returned, never from inside a curl callback; the owner may destroy the driver from its
// handler. Each socket keeps its notifiers from its first watch until curl closes it (the driver closes the
// sockets of the handles it runs), so a kept-alive connection only switches them on and off per request.
class CurlMultiDriver : public QObject
{
    Q_OBJECT

public:
    using DoneHandler = std::function<void(CURL *easy, CURLcode code)>;

    explicit CurlMultiDriver(DoneHandler onDone, QObject *parent = nullptr);
    ~CurlMultiDriver() override;

    CURLM *multi() const { return m_multi; }

    // Adds a configured easy handle; returns false (and adds nothing) when curl refuses it.
    bool add(CURL *easy);
    // Removes a handle at any time; a transfer in progress loses its connection.
    void remove(CURL *easy);
    // Does now what curl has due, which its zero time-out would otherwise leave to the next turn: a handle just
    // added starts its transfer at once. Finished transfers are reported as after any other action.
    void runDue();

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        // Opened by the driver, so its close is reported too (other sockets curl may close without a word).
        bool owned = false;
        bool readWanted = false;
    };

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *driver, void *socketData);
    static int onTimer(CURLM *multi, long timeoutMs, void *driver);
    static curl_socket_t onOpenSocket(void *driver, curlsocktype purpose, curl_sockaddr *address);
    static int onCloseSocket(void *driver, curl_socket_t socket);

    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void forget(curl_socket_t socket);
    void readable(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    void reportFinished();

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
    DoneHandler m_onDone;
};

} // namespace tembrel
