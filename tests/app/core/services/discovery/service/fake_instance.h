#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace tembrel::test {

// A stand-in for another instance's receive server on one address and port, speaking plain HTTP and TLS on the
// same port (it tells them apart by the first byte), so probes that try both schemes at once meet one server.
// It reads each request whole, answers after the delay set for its scheme, and closes the connection.
class FakeInstance : public QTcpServer
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        // The Content-Length sent, when it should differ from the body's; none sends the body's own.
        std::optional<qint64> declaredLength = std::nullopt;
        // False: no Content-Length, the body ends when the connection closes.
        bool declareLength = true;
        // True: the connection stays open after the answer, as from a peer still sending.
        bool keepOpen = false;
    };

    struct Request
    {
        QString scheme; // "http" or "https"
        QByteArray head;
        QByteArray body;
        qint64 answeredAtMs = -1; // on the instance's clock; -1 until answered
    };

    // Listens on `address` and `port` (0 picks one); throws std::runtime_error when it cannot.
    FakeInstance(const QString &address, quint16 port);
    ~FakeInstance() override;

    // An "info" body as an instance serves it.
    static QByteArray infoBody(const QString &fingerprint, const QString &alias);

    // What a scheme answers; a scheme without an answer gets its connection closed unanswered.
    std::map<QString, Answer> answers;
    std::vector<Request> requests;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(qintptr descriptor, bool tls);

    QElapsedTimer m_clock;
};

} // namespace tembrel::test
