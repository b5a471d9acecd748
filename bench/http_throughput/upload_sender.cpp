/*
 * Streams a body of zeros through the HTTP client and times it from before the call starts until
 * the whole answer is in. The event loop runs just for this one upload, and the exit code is 0
 * only when the sink confirms the full byte count.
 */
#include "bench/http_throughput/upload_sender.h"

#include "bench/support/peak_rss.h"
#include "platform/http/client/http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace tembrel::bench {

namespace {

constexpr qint64 kPieceBytes = 64 * 1024;

QCoro::Task<int> run(QUrl url, qint64 bytes)
{
    HttpClient client;
    HttpClientRequest request;
    request.method = "POST";
    request.url = url.toEncoded();
    request.streamBody = true;
    request.bodyLength = bytes;
    request.headers.add("Content-Type", "application/octet-stream");

    const QByteArray piece(kPieceBytes, '\0');
    QElapsedTimer clock;
    clock.start();
    const auto call = client.start(request);
    // The last piece may be shorter: 150,000 bytes go out as 65,536, 65,536 and 18,928.
    for (qint64 sent = 0; sent < bytes; sent += kPieceBytes) {
        // Built before the co_await: GCC 12 mishandles conditional temporaries inside one.
        QByteArray next = piece.left(std::min(kPieceBytes, bytes - sent));
        if (!co_await call->write(std::move(next))) {
            break;
        }
    }
    // Also reached when a write was refused; the result then decides between success and failure.
    call->finishBody();
    const HttpClientResult result = co_await call->result();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!result.ok()) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(result.error->describe()));
        co_return 1;
    }
    const QByteArray expected = "{\"received\":" + QByteArray::number(bytes) + "}";
    if (result.response.status != 200 || result.response.body != expected) {
        std::fprintf(stderr, "upload answered %d %s\n", result.response.status, result.response.body.constData());
        co_return 1;
    }
    std::printf("seconds %.6f\npeak_rss_kib %lld\n", seconds, static_cast<long long>(peakRssKib()));
    co_return 0;
}

} // namespace

int sendUpload(const QUrl &url, qint64 bytes)
{
    int code = 1;
    auto task = [&]() -> QCoro::Task<> {
        code = co_await run(url, bytes);
        QCoreApplication::quit();
    };
    // Started from inside the loop, as a quit before exec would be lost. The task's closure must
    // outlive the coroutine, which uses its captures after each wait.
    QTimer::singleShot(0, qApp, [&] { task(); });
    QCoreApplication::exec();
    return code;
}

} // namespace tembrel::bench
