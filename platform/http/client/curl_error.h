#pragma once

#include "platform/http/client/http_types.h"

#include <curl/curl.h>

namespace tembrel::http {

// Sorts a failed curl transfer into the kinds callers act on. `connected` tells whether a connection was
// established for the request, which separates a connect time-out from an exchange that ran out of time.
HttpError errorFromCurl(CURLcode code, int osErrno, bool connected, const char *detail);

} // namespace tembrel::http
