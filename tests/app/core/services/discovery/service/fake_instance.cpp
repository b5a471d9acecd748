/*
 * Accepts connections for tests and answers them over plain HTTP or TLS from one listening port. A
 * new descriptor is watched until its first byte arrives, that byte picks the scheme, and a
 * QSslSocket then takes the descriptor over and gathers the request. Tests steer the replies
 * through `answers` and read back what came in from `requests`. All of this runs from Qt's event
 * loop, so a test has to spin the loop before anything is served.
 */
#include "tests/app/core/services/discovery/service/fake_instance.h"

#include "tests/platform/http_client/test_identity.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tembrel::test {

namespace {

constexpr char kTlsHandshakeByte = 0x16;

// Made on first use and shared by the instances of the process.
const TestIdentity &identity()
{
    static const TestIdentity made = makeTestIdentity();
    return made;
}

} // namespace

FakeInstance::FakeInstance(const QString &address, quint16 port)
{
    if (!listen(QHostAddress(address), port))
        throw std::runtime_error(QStringLiteral("fake instance cannot listen on %1:%2: %3")
                                     .arg(address)
                                     .arg(port)
                                     .arg(errorString())
                                     .toStdString());
    m_clock.start();
}

FakeInstance::~FakeInstance()
{
    close();
}

// The port and protocol in the text are fixed and need not match the instance, so a test can tell
// announced values from probed ones. Both arguments go in unescaped: a quote in an alias would
// break the JSON.
QByteArray FakeInstance::infoBody(const QString &fingerprint, const QString &alias)
{
    return QStringLiteral(R"({"alias":"%1","version":"1.0","deviceModel":"Debian","deviceType":"desktop",)"
                          R"("fingerprint":"%2","port":54317,"protocol":"http","download":false})")
        .arg(alias, fingerprint)
        .toUtf8();
}

void FakeInstance::incomingConnection(qintptr descriptor)
{
    // Waits for the first byte without taking it, so the socket that serves the request sees all of it.
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor] {
        // Switched off first because deleteLater takes effect only back in the event loop, and the
        // socket is about to watch the same descriptor.
        notifier->setEnabled(false);
        notifier->deleteLater();
        char first = 0;
        // Zero means the peer closed and -1 an error. No socket owns the descriptor yet, so it is
        // closed by hand.
        if (::recv(static_cast<int>(descriptor), &first, 1, MSG_PEEK) != 1) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        serve(descriptor, first == kTlsHandshakeByte);
    });
}

void FakeInstance::serve(qintptr descriptor, bool tls)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    const QString scheme = tls ? QStringLiteral("https") : QStringLiteral("http");
    if (tls) {
        socket->setLocalCertificate(identity().certificate);
        socket->setPrivateKey(identity().key);
        socket->startServerEncryption();
    }
    auto buffer = std::make_shared<QByteArray>();
    auto handled = std::make_shared<bool>(false);
    connect(socket, &QIODevice::readyRead, socket, [this, socket, scheme, buffer, handled] {
        buffer->append(socket->readAll());
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (*handled || headEnd < 0)
            return;
        const QByteArray head = buffer->left(headEnd);
        qint64 length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // A request may come in pieces. With the blank line at 60 and a Content-Length of 31,
        // nothing is recorded before 60 + 4 + 31 = 95 bytes are in.
        if (buffer->size() < headEnd + 4 + length)
            return;
        *handled = true;
        // An index, not a reference: later requests can move the vector's elements before the
        // delayed answer is sent.
        const std::size_t index = requests.size();
        requests.push_back({scheme, head, buffer->mid(headEnd + 4, length), -1});
        const auto found = answers.find(scheme);
        if (found == answers.end()) {
            socket->disconnectFromHost();
            return;
        }
        // Copied, so a test may change `answers` while this reply still waits.
        const Answer answer = found->second;
        // The socket is the timer's context. If the client hangs up first, the socket is deleted,
        // nothing is sent and answeredAtMs stays -1.
        QTimer::singleShot(answer.delay, socket, [this, socket, answer, index] {
            QByteArray head = QStringLiteral("HTTP/1.1 %1 Answer\r\nContent-Type: application/json\r\n"
                                             "Connection: close\r\n")
                                  .arg(answer.status)
                                  .toLatin1();
            if (answer.declareLength)
                head += "Content-Length: " + QByteArray::number(answer.declaredLength.value_or(answer.body.size())) +
                        "\r\n";
            socket->write(head + "\r\n" + answer.body);
            requests[index].answeredAtMs = m_clock.elapsed();
            if (!answer.keepOpen)
                socket->disconnectFromHost();
        });
    });
}

} // namespace tembrel::test
