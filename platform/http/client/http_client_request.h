#pragma once

#include "platform/http/client/http_client_types.h"

#include <QByteArray>
#include <QSslCertificate>

#include <chrono>
#include <functional>
#include <optional>

namespace tembrel {

// Looks at the leaf certificate a server presents during the handshake; false refuses the connection. Runs
// inside the handshake, so it must answer at once and must not call back into the client.
using CertificateInspector = std::function<bool(const QSslCertificate &)>;

struct HttpClientOptions
{
    // Time to get a connection (TCP and TLS) for a request.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
    // Connections open at once to one host and port; further requests wait for one to free up. 0: no limit.
    int maxConnectionsPerHost = 0;
    // A kept-alive connection idle longer than this is not reused. 0: no connection is ever reused.
    std::chrono::seconds idleTimeout = std::chrono::seconds(600);
    // Every certificate is accepted (peers present self-signed identities); the inspector may look or refuse.
    CertificateInspector inspectCertificate;
};

struct HttpClientRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    // The absolute URL, percent-encoded, as curl takes it (QUrl::toEncoded() gives this form).
    QByteArray url;
    HttpHeaders headers;
    // The body, sent as it stands; ignored when streamBody is set.
    QByteArray body;
    // The body is written piece by piece through HttpCall::write and ended by HttpCall::finishBody.
    bool streamBody = false;
    // Content-Length of a streamed body; absent: the body is sent chunked.
    std::optional<qint64> bodyLength;
    // A streamed body: bytes held for curl before write() waits (it wakes again once half of them are sent), and the
    // size of curl's own send buffer, which it fills from those bytes. Together they are what the request itself
    // buffers; the pieces written are shared, not copied, until curl takes them.
    qint64 bodyBufferBytes = 1024 * 1024;
    qint64 uploadBufferBytes = 512 * 1024;
    // Limit on the whole exchange, answer body included. Zero: no limit (a paused upload may wait for ever).
    std::chrono::milliseconds timeout{0};
    // The exchange is aborted as soon as the answer declares or delivers more bytes than this. Negative: no cap.
    qint64 maxResponseBytes = -1;
    // Sends "Connection: close" and never puts the connection back for reuse.
    bool closeConnection = false;
    // Makes a new connection instead of taking a kept-alive one. For requests that must not be sent twice: when a
    // kept-alive connection dies under a request, curl silently sends it again on a new one.
    bool freshConnection = false;
};

} // namespace tembrel
