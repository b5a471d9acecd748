/*
 * Accepts HTTP uploads, reads each body to its end chunk by chunk and answers with the number of
 * bytes counted. serveSink() sets up the server and its handler, which passes every request to
 * receive(), a coroutine with its own file and counter. Control then stays in the Qt event loop,
 * so a QCoreApplication must exist before serveSink() is called.
 */
#include "bench/http_throughput/upload_sink.h"

#include "platform/http/http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

namespace tembrel::bench {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file; nothing is
    // reported here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parameters are taken by value so that they live in the coroutine frame and stay valid across
// each co_await.
QCoro::Task<> receive(QString directory, HttpBodyReader body, HttpResponse response)
{
    std::unique_ptr<QFile> file;
    if (!directory.isEmpty()) {
        file = std::make_unique<QFile>(QDir(directory).filePath(QStringLiteral("upload.bin")));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            response.send(500, "application/json", R"({"error":"cannot open the file"})");
            co_return;
        }
    }
    qint64 received = 0;
    while (true) {
        const BodyChunk chunk = co_await body.readChunk();
        if (chunk.isFailed()) {
            std::fprintf(stderr, "body failed: %s\n", qPrintable(chunk.error));
            co_return;
        }
        if (chunk.isEnd()) {
            break;
        }
        if (file && file->write(chunk.data) != chunk.data.size()) {
            response.send(500, "application/json", R"({"error":"write failed"})");
            co_return;
        }
        received += chunk.data.size();
    }
    if (file) {
        // Closed and removed before the answer goes out, so the client's wait covers this work
        // too.
        file->close();
        file->remove();
    }
    response.send(200, "application/json", "{\"received\":" + QByteArray::number(received) + "}");
}

} // namespace

int serveSink(const SinkOptions &options)
{
    HttpServer server([directory = options.directory](const HttpRequest &, HttpBodyReader &body,
                                                      HttpResponse &response) -> QCoro::Task<> {
        // The task is returned, not awaited: the lambda is no coroutine itself, and receive()
        // holds its own copy of the directory.
        return receive(directory, body, response);
    });
    std::optional<HttpTlsCredentials> tls;
    if (!options.certificatePem.isEmpty()) {
        tls = HttpTlsCredentials{readFile(options.certificatePem), readFile(options.keyPem)};
    }
    if (const std::optional<QString> error = server.listen(0, tls)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(*error));
        return 1;
    }
    std::printf("port %u\n", server.port());
    // Piped output is buffered in full and exec() blocks, so without the flush a reader would not
    // see the port while the server runs.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace tembrel::bench
