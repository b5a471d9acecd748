#include "platform/http/http_server.h"

#include "tests/platform/http/raw_http_client.h"
#include "tests/platform/http/server_test.h"
#include "tests/platform/http/test_certificate.h"
#include "tests/support/run_task.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <future>
#include <memory>
#include <string>

using namespace tembrel;
using namespace tembrel::test;
using namespace std::chrono_literals;

namespace {

// What a client of the TLS tests may offer; by default whatever its OpenSSL offers.
struct ClientOffer
{
    int minVersion = 0;
    int maxVersion = 0;
    const char *tls12Ciphers = nullptr;
};

// A TLS client with blocking OpenSSL calls on a socket of its own, so a test sees exactly what the server sends at
// the TLS level (close_notify or a bare end of the connection). It runs on another thread (see whileServing) while
// the server runs on the test's event loop; every wait on the socket ends after a few seconds.
class BlockingTlsClient
{
public:
    explicit BlockingTlsClient(quint16 port, const ClientOffer &offer = {})
        : m_context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free)
    {
        SSL_CTX_set_verify(m_context.get(), SSL_VERIFY_NONE, nullptr);
        if (offer.minVersion)
            SSL_CTX_set_min_proto_version(m_context.get(), offer.minVersion);
        if (offer.maxVersion)
            SSL_CTX_set_max_proto_version(m_context.get(), offer.maxVersion);
        if (offer.tls12Ciphers)
            SSL_CTX_set_cipher_list(m_context.get(), offer.tls12Ciphers);
        BIO *connection = BIO_new_connect(("127.0.0.1:" + std::to_string(port)).c_str());
        if (BIO_do_connect(connection) != 1) {
            BIO_free(connection);
            return;
        }
        const timeval timeout{5, 0};
        ::setsockopt(static_cast<int>(BIO_get_fd(connection, nullptr)), SOL_SOCKET, SO_RCVTIMEO, &timeout,
                     sizeof timeout);
        m_ssl.reset(SSL_new(m_context.get()));
        SSL_set_bio(m_ssl.get(), connection, connection);
        m_handshaken = SSL_connect(m_ssl.get()) == 1;
    }

    bool handshaken() const { return m_handshaken; }
    std::string version() const { return SSL_get_version(m_ssl.get()); }
    std::string cipher() const { return SSL_get_cipher_name(m_ssl.get()); }

    bool write(const std::string &bytes)
    {
        return SSL_write(m_ssl.get(), bytes.data(), static_cast<int>(bytes.size())) == int(bytes.size());
    }

    // Bytes straight on the socket, past TLS.
    void writeRaw(const std::string &bytes) { BIO_write(SSL_get_wbio(m_ssl.get()), bytes.data(), int(bytes.size())); }

    void sendCloseNotify() { SSL_shutdown(m_ssl.get()); }

    struct Ending
    {
        std::string received;
        bool closeNotify = false; // the server ended the session; otherwise the connection just ended or stalled
    };

    // Reads until what came ends with `end`, or the session or the connection ends.
    std::string readUntil(const std::string &end)
    {
        std::string received;
        char buffer[16384];
        while (!received.ends_with(end)) {
            const int read = SSL_read(m_ssl.get(), buffer, sizeof buffer);
            if (read <= 0)
                break;
            received.append(buffer, std::size_t(read));
        }
        return received;
    }

    // Reads until the session or the connection ends.
    Ending readToEnd()
    {
        Ending ending;
        char buffer[16384];
        for (;;) {
            const int read = SSL_read(m_ssl.get(), buffer, sizeof buffer);
            if (read <= 0) {
                ending.closeNotify = SSL_get_error(m_ssl.get(), read) == SSL_ERROR_ZERO_RETURN;
                ERR_clear_error();
                return ending;
            }
            ending.received.append(buffer, std::size_t(read));
        }
    }

    // True when the server closes the connection (an end of stream or a reset) before the socket's time-out.
    bool waitForConnectionEnd()
    {
        char byte;
        const int fd = static_cast<int>(BIO_get_fd(SSL_get_rbio(m_ssl.get()), nullptr));
        for (;;) {
            const ssize_t read = ::recv(fd, &byte, 1, 0);
            if (read == 0 || (read < 0 && errno == ECONNRESET))
                return true;
            if (read < 0)
                return false;
        }
    }

private:
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_context;
    struct SslFree
    {
        void operator()(SSL *ssl) const { SSL_free(ssl); }
    };
    std::unique_ptr<SSL, SslFree> m_ssl;
    bool m_handshaken = false;
};

// Runs `client` on a thread of its own while this thread's event loop serves, and returns its result.
template <typename Client> auto whileServing(Client client)
{
    auto result = std::async(std::launch::async, std::move(client));
    EXPECT_TRUE(waitUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, 60s));
    return result.get();
}

QCoro::Task<> answerOk(HttpRequest, HttpBodyReader body, HttpResponse response)
{
    co_await body.readAll(1 << 20);
    response.send(200, "text/plain", "ok");
}

const std::string kGet = "GET / HTTP/1.1\r\nHost: t\r\n\r\n";

class HttpServerTlsTest : public ServerTest<testing::Test>
{
protected:
    void start(HttpServerLimits limits = {})
    {
        server = std::make_unique<HttpServer>(answerOk, limits);
        const auto error = server->listen(0, testCredentials(), kLoopback);
        ASSERT_FALSE(error.has_value()) << error->toStdString();
    }
};

// TLS 1.2 or later with forward-secret AEAD suites only: what else a client offers is refused in the handshake,
// and the refusal is logged with its reason.
TEST_F(HttpServerTlsTest, HandshakeAcceptsOnlyForwardSecretAeadSuites)
{
    struct Case
    {
        const char *name;
        ClientOffer offer;
        const char *version; // null: refused
    };
    const Case cases[] = {
        {"TLS 1.3", {TLS1_3_VERSION, 0, nullptr}, "TLSv1.3"},
        {"ECDHE AES-GCM", {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256"}, "TLSv1.2"},
        {"ECDHE ChaCha20", {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305"}, "TLSv1.2"},
        {"ECDHE CBC", {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA256"}, nullptr},
        {"static RSA GCM", {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256"}, nullptr},
        {"finite-field DHE GCM", {TLS1_2_VERSION, TLS1_2_VERSION, "DHE-RSA-AES128-GCM-SHA256"}, nullptr},
        {"TLS 1.1", {TLS1_1_VERSION, TLS1_1_VERSION, "ECDHE-RSA-AES128-SHA:@SECLEVEL=0"}, nullptr},
    };
    start();
    const quint16 port = server->port();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const auto [handshaken, version, answer] = whileServing([&] {
            BlockingTlsClient client(port, c.offer);
            if (!client.handshaken())
                return std::tuple(false, std::string(), std::string());
            client.write("GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
            return std::tuple(true, client.version(), client.readToEnd().received);
        });
        waitUntil([&] { return server->connectionCount() == 0; }, 5s);
        const std::string logged = testing::internal::GetCapturedStdout();
        if (c.version) {
            EXPECT_TRUE(handshaken);
            EXPECT_EQ(version, c.version);
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
            EXPECT_EQ(logged.find("TLS handshake failed"), std::string::npos) << logged;
        } else {
            EXPECT_FALSE(handshaken);
            EXPECT_NE(logged.find("TLS handshake failed from 127.0.0.1: "), std::string::npos) << logged;
        }
    }
}

// A client speaking plain HTTP on the TLS port gets no answer and the reason is logged; the server goes on.
TEST_F(HttpServerTlsTest, PlainHttpClientIsRefusedWithALogLine)
{
    start();
    testing::internal::CaptureStdout();
    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(plain.waitForConnected(5000));
    plain.write(QByteArray::fromStdString(kGet));
    EXPECT_TRUE(waitUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }, 5s));
    const std::string logged = testing::internal::GetCapturedStdout();
    const std::string prefix = "TLS handshake failed from 127.0.0.1: ";
    const auto at = logged.find(prefix);
    ASSERT_NE(at, std::string::npos) << logged;
    EXPECT_NE(logged.at(at + prefix.size()), '\n') << "a reason follows: " << logged;
    EXPECT_FALSE(plain.readAll().startsWith("HTTP/"));

    RawHttpClient client(server->port(), true);
    ASSERT_TRUE(client.connected());
    client.send(QByteArray::fromStdString(kGet));
    const auto answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
}

// A client that never finishes its handshake, silent or stalled halfway through its first message, is closed at the
// handshake's time-out, with a log line.
TEST_F(HttpServerTlsTest, UnfinishedHandshakeTimesOut)
{
    HttpServerLimits limits;
    limits.tlsHandshakeTimeout = 300ms;
    start(limits);
    const QByteArray starts[] = {QByteArray(), QByteArray::fromHex("160301020001")}; // nothing; a record header
    for (const QByteArray &start : starts) {
        SCOPED_TRACE(start.toHex().toStdString());
        testing::internal::CaptureStdout();
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(start);
        EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 10s));
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find("TLS handshake timed out from 127.0.0.1"), std::string::npos) << logged;
        EXPECT_EQ(server->connectionCount(), 0);
    }
}

// The server ends its side of a session with close_notify, both after an answer that closes the connection and
// after refusing a malformed request, and the answer arrives whole before it.
TEST_F(HttpServerTlsTest, GracefulCloseSendsCloseNotifyAfterTheAnswer)
{
    struct Case
    {
        const char *request;
        const char *statusLine;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
        {"GET / HTTP/1.1\nHost: t\n\n", "HTTP/1.1 400 Bad Request\r\n"},
    };
    start();
    const quint16 port = server->port();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        const auto ending = whileServing([&] {
            BlockingTlsClient client(port);
            EXPECT_TRUE(client.handshaken());
            client.write(c.request);
            return client.readToEnd();
        });
        EXPECT_TRUE(ending.received.starts_with(c.statusLine)) << ending.received;
        EXPECT_TRUE(ending.closeNotify);
    }
}

// A session the peer ends (close_notify on a kept-alive connection) or breaks (a record that does not decrypt) ends
// the connection at once, after what came before it was answered.
TEST_F(HttpServerTlsTest, PeerEndingOrBreakingTheSessionEndsTheConnection)
{
    start();
    const quint16 port = server->port();
    const std::string forgedRecord = std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'x');
    for (const bool forged : {false, true}) {
        SCOPED_TRACE(forged ? "forged record" : "close_notify");
        const auto [answer, ended] = whileServing([&] {
            BlockingTlsClient client(port);
            EXPECT_TRUE(client.handshaken());
            client.write(kGet);
            const std::string answer = client.readUntil("\r\n\r\nok");
            if (forged)
                client.writeRaw(forgedRecord);
            else
                client.sendCloseNotify();
            return std::pair(answer, client.waitForConnectionEnd());
        });
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
        EXPECT_TRUE(ended);
        EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }, 5s));
    }
}

// Credentials made with the openssl command: a self-signed certificate for a new key of `algorithm`.
HttpTlsCredentials makeCredentials(const QString &algorithm)
{
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QStringList arguments{QStringLiteral("req"),
                          QStringLiteral("-x509"),
                          QStringLiteral("-newkey"),
                          algorithm,
                          QStringLiteral("-nodes"),
                          QStringLiteral("-keyout"),
                          key,
                          QStringLiteral("-out"),
                          certificate,
                          QStringLiteral("-days"),
                          QStringLiteral("1"),
                          QStringLiteral("-subj"),
                          QStringLiteral("/CN=tembrel-test")};
    if (algorithm == u"ec")
        arguments << QStringLiteral("-pkeyopt") << QStringLiteral("ec_paramgen_curve:prime256v1");
    EXPECT_EQ(QProcess::execute(QStringLiteral("openssl"), arguments), 0);
    QFile keyFile(key);
    QFile certificateFile(certificate);
    EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
    return HttpTlsCredentials{certificateFile.readAll(), keyFile.readAll()};
}

TEST(HttpServerTlsCredentials, ServesWithAnRsaOrEcKeyAndRefusesAKeyOfAnotherCertificate)
{
    const HttpTlsCredentials ec = makeCredentials(QStringLiteral("ec"));
    HttpServer server(answerOk);
    ASSERT_FALSE(server.listen(0, ec, kLoopback).has_value());
    RawHttpClient client(server.port(), true);
    ASSERT_TRUE(client.connected());
    client.send(QByteArray::fromStdString(kGet));
    const auto answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "ok");
    EXPECT_EQ(static_cast<QSslSocket &>(client.socket()).peerCertificate().publicKey().algorithm(), QSsl::Ec);
    server.stop();

    HttpServer mismatched(answerOk);
    EXPECT_EQ(mismatched.listen(0, HttpTlsCredentials{testCredentials().certificatePem, ec.privateKeyPem}, kLoopback),
              QStringLiteral("the TLS private key does not belong to the certificate"));
    EXPECT_FALSE(mismatched.isListening());
}

} // namespace
