#pragma once

#include "platform/http/http_body_reader.h"
#include "platform/http/http_headers.h"
#include "platform/http/wakeup.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <deque>
#include <optional>

namespace tembrel {

class HttpConnection;

namespace detail {

// The state of one request and its answer, shared by the connection and the handles given to the handler. It
// outlives the connection: once the connection is gone (closed, cut, handed over or stopped) `connection` is null
// and every further call through a handle finds a finished exchange instead of a dead socket.
struct HttpExchange
{
    QPointer<HttpConnection> connection;
    bool headRequest = false;
    std::optional<qint64> requestLength; // the declared Content-Length

    // Request body, filled by the connection and drained by the handler.
    std::deque<QByteArray> chunks;
    qint64 bufferedBytes = 0;
    bool bodyEnded = false;
    BodyFailure failure = BodyFailure::None;
    QString failureText;
    bool continuePending = false; // the client waits for "100 Continue" before sending the body
    bool bodyAuthorised = false;  // the route has let the body come at any pace
    Wakeup bodyWakeup;

    // Response.
    int status = 200;
    HttpHeaders headers;
    bool notPersistent = false;
    bool headSent = false;
    bool keepAlive = false; // decided when the head goes out
    bool chunkedFraming = false;
    std::optional<qint64> declaredLength;
    qint64 bodyBytesSent = 0;
    bool finished = false;
    Wakeup writeWakeup;

    bool bodyReady() const { return !chunks.empty() || bodyEnded || failure != BodyFailure::None; }

    void pushChunk(QByteArray bytes)
    {
        bufferedBytes += bytes.size();
        chunks.push_back(std::move(bytes));
        bodyWakeup.wake();
    }

    void endBody()
    {
        bodyEnded = true;
        bodyWakeup.wake();
    }

    // A failure after the end of the body changes nothing: the body was whole.
    void failBody(BodyFailure why, const QString &text)
    {
        if (!bodyEnded && failure == BodyFailure::None) {
            failure = why;
            failureText = text;
        }
        bodyWakeup.wake();
    }

    // The connection is gone: readers and writers wake and find it so.
    void release(BodyFailure why, const QString &text)
    {
        connection = nullptr;
        failBody(why, text);
        writeWakeup.wake();
    }
};

} // namespace detail
} // namespace tembrel
