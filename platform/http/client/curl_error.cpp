/*
 * Turns a failed transfer's curl code, socket errno and connection flag into one error. The curl
 * code decides the kind first; the flag matters only for time-outs, and the errno only for failed
 * connects. The kind is settled before the stored errno, which depends on it.
 */
#include "platform/http/client/curl_error.h"

#include <cerrno>

namespace tembrel {

namespace {

// ETIMEDOUT here means the system gave up on the connect, so it gets the same kind as curl's own
// connect limit.
HttpClientErrorKind connectFailureKind(int osErrno)
{
    switch (osErrno) {
    case ECONNREFUSED:
        return HttpClientErrorKind::Refused;
    case ETIMEDOUT:
        return HttpClientErrorKind::ConnectTimedOut;
    default:
        return HttpClientErrorKind::Unreachable;
    }
}

HttpClientErrorKind kindOf(CURLcode code, int osErrno, bool connected)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        // curl has one code for both limits, so a total limit that runs out before connecting also
        // counts as ConnectTimedOut.
        return connected ? HttpClientErrorKind::TimedOut : HttpClientErrorKind::ConnectTimedOut;
    case CURLE_COULDNT_CONNECT:
        return connectFailureKind(osErrno);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpClientErrorKind::Unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return HttpClientErrorKind::Tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpClientErrorKind::Closed;
    default:
        return HttpClientErrorKind::Protocol;
    }
}

} // namespace

HttpClientError errorFromCurl(CURLcode code, int osErrno, bool connected, const char *detail)
{
    HttpClientError error;
    error.kind = kindOf(code, osErrno, connected);
    // When curl's own connect limit ends the attempt, whether the socket's error is recorded depends on which
    // check saw it first; the connect timed out either way.
    error.osErrno = error.kind == HttpClientErrorKind::ConnectTimedOut && osErrno == 0 ? ETIMEDOUT : osErrno;
    // A null or empty detail falls back to curl's generic text for the code.
    error.message = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return error;
}

} // namespace tembrel
