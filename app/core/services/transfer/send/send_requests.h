#pragma once

#include "platform/http/client/http_client.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

namespace tembrel {

// A request that got no complete answer, as the HTTP client reported it.
class HttpFailure : public std::runtime_error
{
public:
    explicit HttpFailure(HttpClientError error);

    const HttpClientError &error() const { return m_error; }
    // The request's own time limit ran out (not the connect time-out).
    bool isTimeout() const { return m_error.kind == HttpClientErrorKind::TimedOut; }

private:
    HttpClientError m_error;
};

// Values taken from a peer's answer (session ids, tokens) end up in URLs and log lines: refused unless they are
// non-empty, at most this long and free of control characters.
inline constexpr qsizetype kMaxPeerValueLength = 256;
bool isAcceptablePeerValue(const QString &value);

// base + path + "?" + the parameters, encoded as the client takes a URL; each value is percent-encoded so that a
// peer's value cannot add parameters.
QByteArray urlWithQuery(const QString &base, const QString &path,
                        const std::vector<std::pair<QString, QString>> &query);
// Adds one parameter to such a URL, after "?" when it has none yet, else after "&".
void appendQuery(QByteArray &url, QByteArrayView name, const QString &value);

// The requests of the send client, each with the cap of its answer.
enum class SendCall {
    info,          // the peer's identity record
    prepareUpload, // the session id and one token per announced file
    upload,        // the stored file's count and digest, or why it was refused
    uploadStatus,  // the bytes the peer holds of a file, or why the session is over
    cancel,        // ignored
};

// The most bytes the answer to a call may hold; over it the request fails with HttpClientErrorKind::BodyTooLarge.
qint64 answerCap(SendCall call);

// A request of the kind, to the URL, with the method and the answer cap of its kind.
HttpClientRequest sendRequest(SendCall call, QByteArray url);

// GET whose complete answer must arrive within `limit`; throws HttpFailure (isTimeout() when the limit ran out). A
// stop requested on any of `abort` drops the request at once (HttpFailure of kind Aborted).
QCoro::Task<HttpClientResponse> getWithTimeout(HttpClient &client, SendCall call, QByteArray url,
                                               std::chrono::milliseconds limit,
                                               std::vector<std::stop_token> abort = {});

// The length of the UTF-8 text in UTF-16 code units, as QString::fromUtf8(utf8).size() gives it.
qsizetype utf16Length(QByteArrayView utf8);

} // namespace tembrel
