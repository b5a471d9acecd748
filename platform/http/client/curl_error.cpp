#include "platform/http/client/curl_error.h"

#include <cerrno>

namespace tembrel::http {

namespace {

HttpErrorKind connectFailureKind(int osErrno)
{
    switch (osErrno) {
    case ECONNREFUSED:
        return HttpErrorKind::Refused;
    case ETIMEDOUT:
        return HttpErrorKind::ConnectTimedOut;
    default:
        return HttpErrorKind::Unreachable;
    }
}

HttpErrorKind kindOf(CURLcode code, int osErrno, bool connected)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return connected ? HttpErrorKind::TimedOut : HttpErrorKind::ConnectTimedOut;
    case CURLE_COULDNT_CONNECT:
        return connectFailureKind(osErrno);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorKind::Unreachable;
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
        return HttpErrorKind::Tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpErrorKind::Closed;
    default:
        return HttpErrorKind::Protocol;
    }
}

} // namespace

HttpError errorFromCurl(CURLcode code, int osErrno, bool connected, const char *detail)
{
    HttpError error;
    error.kind = kindOf(code, osErrno, connected);
    error.osErrno = osErrno;
    error.message = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return error;
}

} // namespace tembrel::http
