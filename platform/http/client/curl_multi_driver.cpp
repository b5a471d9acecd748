#include "platform/http/client/curl_multi_driver.h"

#include "platform/log/log.h"

#include <QSocketNotifier>

#include <mutex>

namespace tembrel {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void retire(QSocketNotifier *&notifier)
{
    if (notifier) {
        // curl may drop a socket while its notifier is delivering; it must not fire again, and a new socket can
        // reuse the same descriptor at once.
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
}

} // namespace

CurlMultiDriver::CurlMultiDriver(DoneHandler onDone, QObject *parent) : QObject(parent), _onDone(std::move(onDone))
{
    initCurlOnce();
    _multi = curl_multi_init();
    curl_multi_setopt(_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::onSocket);
    curl_multi_setopt(_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::onTimer);
    curl_multi_setopt(_multi, CURLMOPT_TIMERDATA, this);
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMultiDriver::~CurlMultiDriver()
{
    curl_multi_cleanup(_multi);
    for (auto &[socket, w] : _watches) {
        retire(w.read);
        retire(w.write);
    }
}

bool CurlMultiDriver::add(CURL *easy)
{
    return curl_multi_add_handle(_multi, easy) == CURLM_OK;
}

void CurlMultiDriver::remove(CURL *easy)
{
    curl_multi_remove_handle(_multi, easy);
}

int CurlMultiDriver::onSocket(CURL *, curl_socket_t socket, int what, void *driver, void *)
{
    auto *self = static_cast<CurlMultiDriver *>(driver);
    if (what == CURL_POLL_REMOVE) {
        self->unwatch(socket);
    } else {
        self->watch(socket, what);
    }
    return 0;
}

int CurlMultiDriver::onTimer(CURLM *, long timeoutMs, void *driver)
{
    auto *self = static_cast<CurlMultiDriver *>(driver);
    if (timeoutMs < 0) {
        self->_timer.stop();
    } else {
        // curl forbids calling back into it from here, so even a zero deadline waits for the next turn.
        self->_timer.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMultiDriver::watch(curl_socket_t socket, int what)
{
    Watch &w = _watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    auto ensure = [&](QSocketNotifier *&notifier, QSocketNotifier::Type type) {
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type, this);
            // curl is told the socket is due but checks both directions itself: a write-ready notifier must not
            // hide an answer that is already waiting to be read (a server that refuses an upload mid-body).
            connect(notifier, &QSocketNotifier::activated, this, [this, socket] { act(socket, 0); });
        }
    };
    if (wantRead) {
        ensure(w.read, QSocketNotifier::Read);
    }
    if (wantWrite) {
        ensure(w.write, QSocketNotifier::Write);
    }
    if (w.read) {
        w.read->setEnabled(wantRead);
    }
    if (w.write) {
        w.write->setEnabled(wantWrite);
    }
}

void CurlMultiDriver::unwatch(curl_socket_t socket)
{
    auto found = _watches.find(socket);
    if (found == _watches.end()) {
        return;
    }
    retire(found->second.read);
    retire(found->second.write);
    _watches.erase(found);
}

void CurlMultiDriver::act(curl_socket_t socket, int events)
{
    int running = 0;
    const CURLMcode code = curl_multi_socket_action(_multi, socket, events, &running);
    if (code != CURLM_OK) {
        logLine(QStringLiteral("http-client"),
                QStringLiteral("curl multi failed: %1").arg(QString::fromUtf8(curl_multi_strerror(code))));
    }
    reportFinished();
}

void CurlMultiDriver::reportFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(_multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            _onDone(message->easy_handle, message->data.result);
        }
    }
}

} // namespace tembrel
