#pragma once

#include "tests/platform/http_client/test_identity.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace tembrel::test {

// A tiny HTTP/1.1 server on 127.0.0.1 for client tests: it reads each request head, counts (and drops) the body
// announced by Content-Length, and answers as the test says. Plain or TLS.
class RawHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        AfterBody,          // once the whole announced body has arrived
        AfterHead,          // right after the head, then the body is read and dropped
        AfterHeadThenClose, // right after the head, then the connection is closed with the body unread
        Never,              // reads everything, answers nothing
        Drop,               // resets the connection once body bytes have arrived
    };

    struct Peer
    {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        QByteArray head; // the current (or last) request head
        bool headDone = false;
        qint64 declaredLength = 0;
        qint64 bodyBytes = 0;      // body bytes of the current request
        qint64 totalBodyBytes = 0; // over every request of the connection
        int requests = 0;          // request heads seen
        bool answered = false;
        bool closed = false; // the client closed or reset the connection
    };

    explicit RawHttpServer(std::optional<TestIdentity> tls = std::nullopt);
    ~RawHttpServer() override;

    QUrl url(const QString &path = QStringLiteral("/")) const;
    quint16 port() const { return m_server->serverPort(); }

    Answer answer = Answer::AfterBody;
    int status = 200;
    QByteArray answerBody = QByteArrayLiteral("ok");
    bool declareAnswerLength = true; // false: the answer ends when the server closes

    std::vector<std::unique_ptr<Peer>> peers;
    int openPeers() const;

private:
    void onConnection();
    void onReadable(Peer &peer);
    void respond(Peer &peer);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
};

} // namespace tembrel::test
