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
// Open connections the server holds at once (descriptors and memory stay bounded). At the cap a new connection takes
// the place of an idle one, or of the one that has done the least from an address holding more than the newcomer's
// (see HttpServer), so slow or idle connections cannot keep real peers out; otherwise the new one is refused.
inline constexpr int kDefaultMaxConnections = 256;
// Open connections one remote address may hold; a new one past this takes the place of an idle one of that address
// or is refused. One device (or one attacker) thus never takes more than a quarter of the cap, and at the cap the
// newcomers of quieter addresses push out its connections. A browser opens about six per host and the send client one
// per parallel upload; a load tester keeps 64.
inline constexpr int kDefaultMaxConnectionsPerAddress = 64;
// A request body that its route has not yet authorised must bring at least kDefaultMinBodyBytesPerWindow bytes in
// every window of this length (time spent waiting for the route to take buffered bytes does not count), or it is cut
// and the route sees it as a failed body. This keeps a sender that has shown no right to send from holding a
// connection by trickling bytes. Once authorised, a body may stall without limit (a paused upload).
inline constexpr std::chrono::milliseconds kDefaultBodyPaceWindow = 10s;
inline constexpr qint64 kDefaultMinBodyBytesPerWindow = 16 * 1024;
// Body bytes held for a handler that has not read them yet; past this the socket is not read, so the sender waits.
// Every open connection may hold this much, and the kernel's receive buffer keeps the sender going meanwhile, so it
// stays small.
inline constexpr qint64 kDefaultMaxBufferedBodyBytes = 1024 * 1024;
// An answered request whose unread body is at most this long is read to its end and the connection kept; a longer
// (or chunked) unread body closes the connection after the answer.
inline constexpr qint64 kDefaultMaxDrainBytes = 64 * 1024;

// Bytes a socket takes from the kernel ahead of the parser (a TLS socket has two such buffers, encrypted and
// plain); with the connection's own buffer and one read step this bounds what one upload holds in memory.
inline constexpr qint64 kSocketReadBufferBytes = 512 * 1024;
// Largest piece taken from the socket in one read: large reads keep a fast upload cheap per byte.
inline constexpr qint64 kSocketReadStepBytes = 1024 * 1024;
// Connections the kernel queues until the server accepts them: a burst of connects (a flood that reconnects as fast
// as it is closed) must not fill the queue and drop a real peer's connect, which would then wait a second for its
// retry.
inline constexpr int kListenBacklog = 1024;
// After an accept failed for want of descriptors or memory, how long the listener rests before it accepts again (Qt
// stops accepting after such a failure): the server recovers by itself once descriptors are free.
inline constexpr std::chrono::milliseconds kAcceptRetryDelay = 100ms;
// Refused and evicted connections are logged as counts at most once per this period, so a flood cannot fill the log.
inline constexpr std::chrono::milliseconds kPressureLogInterval = 10s;

// There is deliberately no time-out while a handler runs on an authorised body or on its answer: a paused upload may
// keep its connection silent for long. Dead peers are found by TCP keep-alive instead.
struct HttpServerLimits
{
    std::chrono::milliseconds headerTimeout = kDefaultHeaderTimeout;
    std::chrono::milliseconds keepAliveTimeout = kDefaultKeepAliveTimeout;
    std::chrono::milliseconds tlsHandshakeTimeout = kDefaultTlsHandshakeTimeout;
    std::chrono::milliseconds lingerTimeout = kDefaultLingerTimeout;
    std::size_t maxHeaderBytes = kDefaultMaxHeaderBytes;
    int maxConnections = kDefaultMaxConnections;
    int maxConnectionsPerAddress = kDefaultMaxConnectionsPerAddress;
    std::chrono::milliseconds bodyPaceWindow = kDefaultBodyPaceWindow;
    qint64 minBodyBytesPerWindow = kDefaultMinBodyBytesPerWindow;
    qint64 maxBufferedBodyBytes = kDefaultMaxBufferedBodyBytes;
    qint64 maxDrainBytes = kDefaultMaxDrainBytes;
};

} // namespace tembrel
