/*
 * Plays a small HTTP/1.1 server on a loopback port that records what each connection sends and
 * answers as the public fields say. onConnection() wraps a new socket in a Peer, and onReadable()
 * cuts its bytes into heads and bodies and calls respond() at the point `answer` names. Closed
 * peers stay in the list, so tests can index connections by arrival.
 */
#include "tests/platform/http_client/raw_http_server.h"

#include <QSslConfiguration>
#include <QSslServer>

#include <algorithm>
#include <stdexcept>

namespace tembrel::test {

RawHttpServer::RawHttpServer(std::optional<TestIdentity> tls) : m_tls(tls.has_value())
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(tls->certificate);
        config.setPrivateKey(tls->key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &RawHttpServer::onConnection);
    // Port 0 lets the system choose a free one, which url() then reports.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("test server cannot listen");
    }
}

RawHttpServer::~RawHttpServer()
{
    m_server->close();
    for (auto &peer : peers) {
        if (peer->socket) {
            // Signals go first: abort() would otherwise run the handlers below during destruction.
            peer->socket->disconnect(this);
            peer->socket->abort();
            delete peer->socket;
        }
    }
}

QUrl RawHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

int RawHttpServer::openPeers() const
{
    return static_cast<int>(std::count_if(peers.begin(), peers.end(), [](const auto &p) { return !p->closed; }));
}

void RawHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Takes the socket from the server; the destructor deletes it.
        socket->setParent(nullptr);
        auto peer = std::make_unique<Peer>();
        peer->socket = socket;
        // The Peer lives on the heap, so the handlers' pointer survives growth of the list.
        Peer *raw = peer.get();
        peers.push_back(std::move(peer));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadable(*raw); });
        connect(socket, &QTcpSocket::disconnected, this, [raw] { raw->closed = true; });
        connect(socket, &QTcpSocket::errorOccurred, this, [raw] { raw->closed = true; });
        // Bytes that came before readyRead was connected would otherwise go unnoticed.
        onReadable(*raw);
    }
}

void RawHttpServer::onReadable(Peer &peer)
{
    peer.buffer += peer.socket->readAll();
    while (!peer.buffer.isEmpty()) {
        if (!peer.headDone) {
            // A head may arrive in pieces and waits in the buffer until its blank line is there.
            const qsizetype end = peer.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            peer.head = peer.buffer.left(end + 4);
            peer.buffer.remove(0, end + 4);
            peer.headDone = true;
            peer.answered = false;
            peer.bodyBytes = 0;
            peer.declaredLength = 0;
            ++peer.requests;
            for (const QByteArray &line : peer.head.split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    // Skips the 15 characters of "content-length:"; trimming also drops the
                    // carriage return.
                    peer.declaredLength = line.mid(15).trimmed().toLongLong();
                }
            }
            if (answer == Answer::AfterHead || answer == Answer::AfterHeadThenClose) {
                respond(peer);
            }
            if (answer == Answer::AfterHeadThenClose) {
                peer.socket->disconnectFromHost();
                return;
            }
        }
        // Takes no more than this body still lacks: with 5 declared, 3 received and 10 buffered,
        // it takes 2 and leaves 8 for the next head.
        const qint64 take = std::min<qint64>(peer.buffer.size(), peer.declaredLength - peer.bodyBytes);
        peer.bodyBytes += take;
        peer.totalBodyBytes += take;
        peer.buffer.remove(0, take);
        if (answer == Answer::Drop && peer.bodyBytes > 0) {
            peer.socket->abort();
            peer.closed = true;
            return;
        }
        if (peer.bodyBytes < peer.declaredLength) {
            return;
        }
        if (answer == Answer::AfterBody) {
            respond(peer);
        }
        // The request is complete, answered or not; further bytes begin a new head.
        peer.headDone = false;
    }
}

void RawHttpServer::respond(Peer &peer)
{
    // One answer per request; the next head clears the flag.
    if (peer.answered) {
        return;
    }
    peer.answered = true;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\n";
    if (declareAnswerLength) {
        reply += "Content-Length: " + QByteArray::number(answerBody.size()) + "\r\n";
    } else {
        reply += "Connection: close\r\n";
    }
    reply += "\r\n" + answerBody;
    peer.socket->write(reply);
    if (!declareAnswerLength) {
        // Without a declared length the close marks the body's end; pending bytes are written out
        // first.
        peer.socket->disconnectFromHost();
    }
}

} // namespace tembrel::test
