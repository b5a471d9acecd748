#pragma once

#include "platform/http/client/http_client_types.h"

#include <curl/curl.h>

namespace tembrel {

// Sorts a failed curl transfer into the kinds callers act on. `connected` tells whether a connection was
// established for the request, which separates a connect time-out from an exchange that ran out of time.
HttpClientError errorFromCurl(CURLcode code, int osErrno, bool connected, const char *detail);

} // namespace tembrel
