#pragma once

#include "platform/http/client/http_client_request.h"

#include <curl/curl.h>

namespace tembrel {

// Accepts every server certificate on the handle. With an inspector (which must outlive the connections made
// through the handle) the leaf certificate of every full handshake is shown to it, and a false answer fails the
// handshake; session resumption is then off, so no connection skips the inspector.
void configureCurlTls(CURL *easy, const CertificateInspector *inspector);

} // namespace tembrel
