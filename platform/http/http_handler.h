#pragma once

#include "platform/http/http_body_reader.h"
#include "platform/http/http_request.h"
#include "platform/http/http_response.h"

#include <QCoroTask>

#include <functional>

namespace tembrel {

// The one entry point for every request. A route streams a body to disk like this, re-checking its own state after
// every suspension and answering early when it must:
//
//     for (;;) {
//         BodyChunk chunk = co_await body.readChunk();
//         if (!sessionStillCurrent()) co_return response.send(409, json, ...);
//         if (chunk.isEnd()) break;                 // ended by its framing (it may still be short of a size)
//         if (chunk.isFailed()) ...                 // connection lost, malformed, or cut by another handler
//         if (tooMuch) co_return response.send(413, json, ...);  // the unread rest never reaches the parser
//         file.write(chunk.data); hash.addData(chunk.data);
//     }
//
// The first answer wins; a handler that answers and keeps reading may do so until it returns. The three arguments live
// until the returned task has finished; copies of the reader and the response may be kept longer and then do nothing. A
// handler that throws is answered 500 with
// {"error":"<text>"} while the head is not out, and its connection is closed otherwise.
using HttpHandler =
    std::function<QCoro::Task<>(const HttpRequest &request, HttpBodyReader &body, HttpResponse &response)>;

} // namespace tembrel
