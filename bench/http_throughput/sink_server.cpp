/*
 * Runs a small HTTP sink on the Qt event loop, with one self-deleting object for each accepted
 * socket. Each readyRead continues where the last one stopped: head bytes are gathered until the
 * blank line, then body bytes are counted down to zero, and the answer puts the connection back to
 * waiting for a head. The received count goes back to the client, which compares it with what it
 * meant to send.
 */
#include "bench/http_throughput/sink_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

namespace tembrel::bench {

namespace {

constexpr qint64 kReadBytes = 1024 * 1024;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One connection: a head, then a Content-Length body, then the answer; keep-alive.
class SinkConnection : public QObject
{
public:
    SinkConnection(QTcpSocket *socket, QString directory) : _socket(socket), _directory(std::move(directory))
    {
        // Takes the socket over from the server, so that it goes when this object is deleted after
        // the disconnect.
        _socket->setParent(this);
        _buffer.resize(kReadBytes);
        connect(_socket, &QTcpSocket::readyRead, this, &SinkConnection::onReadable);
        connect(_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        onReadable();
    }

private:
    void onReadable()
    {
        if (!_inBody) {
            _head += _socket->readAll();
            const qsizetype end = _head.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            // Without a Content-Length header this stays 0 and the request is answered straight
            // away.
            _remaining = 0;
            for (const QByteArray &line : _head.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // The name with its colon is 15 characters long. For "Content-Length: 42\r",
                    // the rest is " 42\r", and trimming leaves 42.
                    _remaining = line.mid(15).trimmed().toLongLong();
                }
            }
            // The read that completes the head may also hold the start of the body. With the blank
            // line found at 100, the body begins at 104; copy it before the head is cleared.
            const QByteArray early = _head.mid(end + 4);
            _head.clear();
            _inBody = true;
            _received = 0;
            if (!_directory.isEmpty()) {
                _file = std::make_unique<QFile>(_directory + QStringLiteral("/upload.bin"));
                _file->open(QIODevice::WriteOnly | QIODevice::Truncate);
            }
            consume(early.constData(), early.size());
        }
        while (_inBody && _remaining > 0) {
            // Capped at what is left of this body, so bytes of a following request stay in the
            // socket.
            const qint64 got = _socket->read(_buffer.data(), std::min<qint64>(kReadBytes, _remaining));
            if (got <= 0) {
                // Nothing more to read for now; the counters keep the place until the next
                // readyRead.
                break;
            }
            consume(_buffer.constData(), got);
        }
        if (_inBody && _remaining == 0) {
            answer();
        }
    }

    void consume(const char *data, qint64 length)
    {
        if (_file) {
            _file->write(data, length);
        }
        _received += length;
        _remaining -= length;
    }

    void answer()
    {
        if (_file) {
            _file->close();
            _file->remove();
            _file.reset();
        }
        _inBody = false;
        const QByteArray body = "{\"received\":" + QByteArray::number(_received) + "}";
        _socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpSocket *_socket;
    QString _directory;
    QByteArray _buffer;
    QByteArray _head;
    bool _inBody = false;
    qint64 _remaining = 0;
    qint64 _received = 0;
    std::unique_ptr<QFile> _file;
};

} // namespace

int serveSink(const SinkOptions &options)
{
    std::unique_ptr<QTcpServer> server;
    if (!options.certificatePem.isEmpty()) {
        auto tls = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(readFile(options.certificatePem)));
        config.setPrivateKey(QSslKey(readFile(options.keyPem), QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(config);
        server = std::move(tls);
    } else {
        server = std::make_unique<QTcpServer>();
    }
    // Unlike newConnection, this signal comes once a connection is in the pending queue, which for
    // QSslServer is after the TLS handshake. The captured references stay valid because exec below
    // runs in this same scope.
    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            new SinkConnection(socket, options.directory);
        }
    });
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server->errorString()));
        return 1;
    }
    std::printf("port %u\n", server->serverPort());
    // Stdout to a pipe is buffered in blocks, so without the flush the parent process would not
    // see the port line it waits for.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace tembrel::bench
