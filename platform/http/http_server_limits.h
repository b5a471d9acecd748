#pragma once

#include "platform/http/http_request_parser.h"

#include <QtGlobal>

#include <chrono>

namespace tembrel {

using namespace std::chrono_literals;

// From connect (or from the first byte of a later request) to the end of its head.
inline constexpr std::chrono::milliseconds kDefaultHeaderTimeout = 10s;
// An idle keep-alive connection waiting for its next request.
inline constexpr std::chrono::milliseconds kDefaultKeepAliveTimeout = 30s;
inline constexpr std::chrono::milliseconds kDefaultTlsHandshakeTimeout = 10s;
// How long a closing connection keeps reading (and dropping) what the peer still sends, so that its last answer is
// not destroyed by a reset.
inline constexpr std::chrono::milliseconds kDefaultLingerTimeout = 2s;
inline constexpr int kDefaultMaxConnections = 256;
// Body bytes held for a handler that has not read them yet; past this the socket is not read, so the sender waits.
inline constexpr qint64 kDefaultMaxBufferedBodyBytes = 4 * 1024 * 1024;
// An answered request whose unread body is at most this long is read to its end and the connection kept; a longer
// (or chunked) unread body closes the connection after the answer.
inline constexpr qint64 kDefaultMaxDrainBytes = 64 * 1024;

// Bytes a socket takes from the kernel ahead of the parser (a TLS socket has two such buffers, encrypted and
// plain); with the connection's own buffer and one read step this bounds what one upload holds in memory.
inline constexpr qint64 kSocketReadBufferBytes = 1024 * 1024;
// Largest piece taken from the socket in one read: large reads keep a fast upload cheap per byte.
inline constexpr qint64 kSocketReadStepBytes = 1024 * 1024;

// There is deliberately no time-out while a handler runs: a paused upload may keep its connection silent for long.
// Dead peers are found by TCP keep-alive instead.
struct HttpServerLimits
{
    std::chrono::milliseconds headerTimeout = kDefaultHeaderTimeout;
    std::chrono::milliseconds keepAliveTimeout = kDefaultKeepAliveTimeout;
    std::chrono::milliseconds tlsHandshakeTimeout = kDefaultTlsHandshakeTimeout;
    std::chrono::milliseconds lingerTimeout = kDefaultLingerTimeout;
    std::size_t maxHeaderBytes = kDefaultMaxHeaderBytes;
    int maxConnections = kDefaultMaxConnections;
    qint64 maxBufferedBodyBytes = kDefaultMaxBufferedBodyBytes;
    qint64 maxDrainBytes = kDefaultMaxDrainBytes;
};

} // namespace tembrel
