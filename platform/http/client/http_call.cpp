#include "platform/http/client/http_call.h"

#include "platform/http/client/curl_error.h"
#include "platform/http/client/curl_tls.h"
#include "platform/http/client/http_client.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tembrel {

namespace {

// Curl's send buffer stays within what it accepts.
constexpr qint64 kMinUploadBufferBytes = 16 * 1024;
constexpr qint64 kMaxUploadBufferBytes = 2 * 1024 * 1024;

bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

bool isHeaderSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text without the white space around it, as QByteArray::trimmed() gives it.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isHeaderSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isHeaderSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

QByteArray bytesOf(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

HttpCall::HttpCall(Key, QPointer<HttpClient> client) : m_client(std::move(client))
{
}

HttpCall::~HttpCall()
{
    if (m_easy) {
        curl_easy_cleanup(m_easy);
    }
    curl_slist_free_all(m_headerList);
}

bool HttpCall::prepare(HttpClientRequest request, const HttpClientOptions &options, CURL *easy)
{
    m_easy = easy;
    m_request = std::move(request);
    // A value that reached here from outside (a typed PIN) must not be able to start a header of its own.
    for (const auto &[name, value] : m_request.headers.fields()) {
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value) || name.isEmpty() || name.contains(':')) {
            fail({HttpClientErrorKind::Protocol, 0,
                  QStringLiteral("request header %1 is malformed")
                      .arg(QString::fromLatin1(name.left(64).toPercentEncoding()))});
            return false;
        }
    }
    if (!m_easy) {
        fail({HttpClientErrorKind::Protocol, 0, QStringLiteral("cannot create a transfer")});
        return false;
    }
    CURL *e = m_easy;
    curl_easy_setopt(e, CURLOPT_URL, m_request.url.constData());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Peers are on the local network: a proxy from the environment would only get in the way.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(m_request.timeout.count()));
    if (options.idleTimeout.count() > 0) {
        curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(options.idleTimeout.count()));
    }
    if (m_request.closeConnection || options.idleTimeout.count() <= 0) {
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    if (m_request.freshConnection) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    }
    configureCurlTls(e, &options.inspectCertificate);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpCall::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpCall::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &HttpCall::onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);

    const QByteArray &method = m_request.method;
    const bool hasBody = m_request.streamBody || !m_request.body.isEmpty() || method != "GET";
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (!hasBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        if (method != "POST") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        if (m_request.streamBody) {
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &HttpCall::onRead);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
            // Larger reads mean fewer trips through the event loop.
            curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE,
                             static_cast<long>(std::clamp(m_request.uploadBufferBytes, kMinUploadBufferBytes,
                                                          kMaxUploadBufferBytes)));
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(m_request.bodyLength.value_or(-1)));
        } else {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_request.body.constData());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
        }
    }

    for (const auto &[name, value] : m_request.headers.fields()) {
        m_headerList = curl_slist_append(m_headerList, (name + ": " + value).constData());
    }
    // The answer is read while the body goes out, so waiting for "100 Continue" would only add a round trip.
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    if (m_request.closeConnection) {
        m_headerList = curl_slist_append(m_headerList, "Connection: close");
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);
    return true;
}

QCoro::Task<HttpClientResult> HttpCall::result()
{
    const auto self = shared_from_this();
    if (!m_finished) {
        co_await m_endWaiters.wait();
    }
    co_return m_result;
}

void HttpCall::abort()
{
    if (m_finished) {
        return;
    }
    const auto self = shared_from_this();
    if (m_client) {
        m_client->detach(*this);
    }
    fail({HttpClientErrorKind::Aborted, 0, QStringLiteral("request aborted")});
}

QCoro::Task<bool> HttpCall::write(QByteArray piece)
{
    const auto self = shared_from_this();
    if (!acceptsBody()) {
        co_return false;
    }
    if (!piece.isEmpty()) {
        m_buffered += piece.size();
        m_pending.push_back(std::move(piece));
        wakeTransfer();
    }
    while (acceptsBody() && m_buffered >= m_request.bodyBufferBytes) {
        co_await m_bodyWaiters.wait();
    }
    co_return acceptsBody();
}

void HttpCall::finishBody()
{
    if (!acceptsBody()) {
        return;
    }
    m_bodyFinished = true;
    wakeTransfer();
}

void HttpCall::wakeTransfer()
{
    if (m_transferPaused && m_easy && !m_finished) {
        m_transferPaused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

void HttpCall::Waiters::resumeAll()
{
    const auto handles = std::exchange(m_handles, {});
    for (const std::coroutine_handle<> handle : handles) {
        handle.resume();
    }
}

void HttpCall::scheduleWake()
{
    // Nobody to wake: a writer whose bytes fit or a result not yet asked for finds the state as it is.
    if (m_wakeScheduled || (m_bodyWaiters.isEmpty() && m_endWaiters.isEmpty())) {
        return;
    }
    m_wakeScheduled = true;
    // Never resumed inside the curl callback or the caller's own call that caused the change.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->m_wakeScheduled = false;
                self->resumeWaiters();
            }
        },
        Qt::QueuedConnection);
}

void HttpCall::resumeWaiters()
{
    // The call stays alive while its waiters run, since they may drop the last reference.
    const auto self = shared_from_this();
    m_bodyWaiters.resumeAll();
    if (m_finished) {
        m_endWaiters.resumeAll();
    }
}

bool HttpCall::hasCompleteAnswer() const
{
    return m_headComplete && m_declaredLength && *m_declaredLength == m_response.body.size();
}

HttpClientResult HttpCall::outcome(CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_response.status = static_cast<int>(status);
    // A server may answer (409, 413) before the body is out and then stop reading; the broken send that follows
    // does not undo an answer that arrived whole.
    const bool brokenAfterAnswer = (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR) && hasCompleteAnswer();
    HttpClientResult result;
    if (code == CURLE_OK || brokenAfterAnswer) {
        result.response = std::move(m_response);
    } else if (m_tooLarge) {
        result.error = HttpClientError{HttpClientErrorKind::BodyTooLarge, 0,
                                       QStringLiteral("answer exceeds %1 bytes").arg(m_request.maxResponseBytes)};
    } else {
        long osErrno = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &osErrno);
        result.error = errorFromCurl(code, static_cast<int>(osErrno), m_connected, m_errorText);
    }
    return result;
}

void HttpCall::fail(HttpClientError error)
{
    HttpClientResult result;
    result.error = std::move(error);
    finish(std::move(result), Wake::Later);
}

void HttpCall::finish(HttpClientResult result, Wake wake)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_client = nullptr;
    m_result = std::move(result);
    m_pending.clear();
    m_buffered = 0;
    if (wake == Wake::Now) {
        resumeWaiters();
    } else {
        scheduleWake();
    }
}

size_t HttpCall::onHeader(char *data, size_t size, size_t count, void *call)
{
    auto *self = static_cast<HttpCall *>(call);
    const size_t length = size * count;
    // Read in place: only a field's name and value become byte arrays of their own.
    const std::string_view line = trimmed(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
        // Each status line starts a new head; interim 1xx heads are forgotten.
        self->m_response.headers = HttpHeaders();
        self->m_declaredLength.reset();
        self->m_headComplete = false;
        // The status is the second of the words the spaces part.
        const size_t start = line.find(' ');
        const std::string_view code = start == std::string_view::npos
                                          ? std::string_view()
                                          : line.substr(start + 1, line.find(' ', start + 1) - start - 1);
        self->m_response.status = bytesOf(code).toInt();
        return length;
    }
    if (line.empty()) {
        self->m_headComplete = self->m_response.status >= 200;
        return length;
    }
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
        return length;
    }
    QByteArray name = bytesOf(trimmed(line.substr(0, colon)));
    QByteArray value = bytesOf(trimmed(line.substr(colon + 1)));
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const qint64 declared = value.toLongLong(&ok);
        if (ok) {
            self->m_declaredLength = declared;
            const qint64 cap = self->m_request.maxResponseBytes;
            if (cap >= 0 && declared > cap && self->m_response.status >= 200) {
                self->m_tooLarge = true;
                return 0; // not read at all
            }
        }
    }
    self->m_response.headers.add(std::move(name), std::move(value));
    return length;
}

size_t HttpCall::onBody(char *data, size_t size, size_t count, void *call)
{
    auto *self = static_cast<HttpCall *>(call);
    const size_t length = size * count;
    const qint64 cap = self->m_request.maxResponseBytes;
    if (cap >= 0 && self->m_response.body.size() + static_cast<qint64>(length) > cap) {
        self->m_tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // A declared length within the cap is taken at once: a long answer grown piece by piece copies itself and
    // touches fresh memory at each step. Without a cap, a peer's figure is not trusted with memory.
    if (self->m_response.body.isEmpty() && cap >= 0 && self->m_declaredLength &&
        *self->m_declaredLength > static_cast<qint64>(length) && *self->m_declaredLength <= cap) {
        self->m_response.body.reserve(static_cast<qsizetype>(*self->m_declaredLength));
    }
    self->m_response.body.append(data, static_cast<qsizetype>(length));
    return length;
}

size_t HttpCall::onRead(char *buffer, size_t size, size_t count, void *call)
{
    auto *self = static_cast<HttpCall *>(call);
    if (self->m_pending.empty()) {
        if (self->m_bodyFinished) {
            return 0;
        }
        self->m_transferPaused = true;
        return CURL_READFUNC_PAUSE;
    }
    const size_t room = size * count;
    size_t copied = 0;
    while (copied < room && !self->m_pending.empty()) {
        const QByteArray &front = self->m_pending.front();
        const size_t available = static_cast<size_t>(front.size() - self->m_frontOffset);
        const size_t take = std::min(available, room - copied);
        std::memcpy(buffer + copied, front.constData() + self->m_frontOffset, take);
        copied += take;
        self->m_frontOffset += static_cast<qsizetype>(take);
        if (self->m_frontOffset == front.size()) {
            self->m_pending.pop_front();
            self->m_frontOffset = 0;
        }
    }
    self->m_buffered -= static_cast<qint64>(copied);
    self->m_bodyBytesSent += static_cast<qint64>(copied);
    if (self->m_buffered < self->m_request.bodyBufferBytes / 2) {
        self->scheduleWake();
    }
    return copied;
}

int HttpCall::onConnected(void *call, char *, char *, int, int)
{
    static_cast<HttpCall *>(call)->m_connected = true;
    return CURL_PREREQFUNC_OK;
}

} // namespace tembrel
