#pragma once

#include "platform/http/http_body_reader.h"
#include "platform/http/http_request.h"
#include "platform/http/http_response.h"

#include <QCoroTask>

#include <functional>

namespace tembrel {

// The one entry point for every request. The three arguments live until the returned task has finished; copies of
// the reader and the response may be kept longer and then do nothing. A handler that throws is answered 500 with
// {"error":"<text>"} while the head is not out, and its connection is closed otherwise.
using HttpHandler =
    std::function<QCoro::Task<>(const HttpRequest &request, HttpBodyReader &body, HttpResponse &response)>;

} // namespace tembrel
