#include "platform/http/client/curl_multi_driver.h"

#include "platform/http/native_socket.h"
#include "platform/log/log.h"

#include <QPointer>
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

CurlMultiDriver::CurlMultiDriver(DoneHandler onDone, QObject *parent) : QObject(parent), m_onDone(std::move(onDone))
{
    initCurlOnce();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMultiDriver::~CurlMultiDriver()
{
    curl_multi_cleanup(m_multi);
    for (auto &[socket, w] : m_watches) {
        retire(w.read);
        retire(w.write);
    }
}

bool CurlMultiDriver::add(CURL *easy)
{
    // A connection keeps the callbacks of the handle that opened it, also while it waits in the cache.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlMultiDriver::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlMultiDriver::onCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMultiDriver::remove(CURL *easy)
{
    curl_multi_remove_handle(m_multi, easy);
}

void CurlMultiDriver::runDue()
{
    act(CURL_SOCKET_TIMEOUT, 0);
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

curl_socket_t CurlMultiDriver::onOpenSocket(void *driver, curlsocktype, curl_sockaddr *address)
{
    auto *self = static_cast<CurlMultiDriver *>(driver);
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        // The number may have served a socket that curl closed on its own.
        self->forget(socket);
        self->m_watches[socket].owned = true;
    }
    return socket;
}

int CurlMultiDriver::onCloseSocket(void *driver, curl_socket_t socket)
{
    // The descriptor number may come back for a new socket at once: it must start without the old notifiers.
    static_cast<CurlMultiDriver *>(driver)->forget(socket);
    return native_socket::close(qintptr(socket));
}

int CurlMultiDriver::onTimer(CURLM *, long timeoutMs, void *driver)
{
    auto *self = static_cast<CurlMultiDriver *>(driver);
    if (timeoutMs < 0) {
        self->m_timer.stop();
    } else {
        // curl forbids calling back into it from here, so even a zero deadline waits for the next turn.
        self->m_timer.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMultiDriver::watch(curl_socket_t socket, int what)
{
    Watch &w = m_watches[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    w.readWanted = wantRead;
    // curl is told the socket is due but checks both directions itself: a write-ready notifier must not hide an
    // answer that is already waiting to be read (a server that refuses an upload mid-body).
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(w.read, &QSocketNotifier::activated, this, [this, socket] { readable(socket); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(w.write, &QSocketNotifier::activated, this, [this, socket] { act(socket, 0); });
    }
    // Switching a notifier on or off wakes the loop. The read notifier of an owned socket stays on between
    // requests, which are read far more often than not; should it fire unwanted, readable() switches it off.
    if (w.read && (wantRead || !w.owned)) {
        w.read->setEnabled(wantRead);
    }
    if (w.write) {
        w.write->setEnabled(wantWrite);
    }
}

void CurlMultiDriver::unwatch(curl_socket_t socket)
{
    auto found = m_watches.find(socket);
    if (found != m_watches.end()) {
        watch(socket, CURL_POLL_NONE);
    }
}

void CurlMultiDriver::readable(curl_socket_t socket)
{
    const auto found = m_watches.find(socket);
    if (found != m_watches.end() && !found->second.readWanted) {
        // An idle connection got bytes or its end: curl checks it before it uses it again.
        found->second.read->setEnabled(false);
        return;
    }
    // Told that the socket is readable, curl reads at once instead of asking the system first. The other
    // direction is not hidden by this: while curl wants to send, the write notifier fires on its own.
    act(socket, CURL_CSELECT_IN);
}

void CurlMultiDriver::forget(curl_socket_t socket)
{
    auto found = m_watches.find(socket);
    if (found == m_watches.end()) {
        return;
    }
    retire(found->second.read);
    retire(found->second.write);
    m_watches.erase(found);
}

void CurlMultiDriver::act(curl_socket_t socket, int events)
{
    int running = 0;
    const CURLMcode code = curl_multi_socket_action(m_multi, socket, events, &running);
    if (code != CURLM_OK) {
        logLine(QStringLiteral("http-client"),
                QStringLiteral("curl multi failed: %1").arg(QString::fromUtf8(curl_multi_strerror(code))));
    }
    reportFinished();
}

void CurlMultiDriver::reportFinished()
{
    // The handler may resume the caller at once, which may end the owner and with it this driver.
    const QPointer<CurlMultiDriver> alive(this);
    const DoneHandler onDone = m_onDone;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            onDone(message->easy_handle, message->data.result);
            if (!alive) {
                return;
            }
        }
    }
}

} // namespace tembrel
