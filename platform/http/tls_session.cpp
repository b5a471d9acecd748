/*
 * Runs the server side of TLS over a plain QTcpSocket, with OpenSSL reading and writing memory
 * buffers instead of the socket. TlsSessionContext::create() turns the PEM credentials into one
 * SSL_CTX, from which each TlsSession makes its own SSL object. Encrypted input goes from the
 * socket through pull() into m_input and comes out of SSL_read; whatever OpenSSL produces collects
 * in m_output until push() sends it. m_state decides what may run: handshake() has to reach Open
 * before decrypt() or encrypt() do anything, and Failed is final. The OpenSSL error queue is
 * shared by the thread, so it is cleared before each SSL operation whose result is examined.
 */
#include "platform/http/tls_session.h"

#include "platform/http/socket_state.h"

#include <QTcpSocket>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>

namespace tembrel {

namespace {

// TLS 1.3 suites are all forward-secret AEAD; for TLS 1.2 only ECDHE with AES-GCM or ChaCha20-Poly1305: no CBC, no
// static RSA or finite-field key exchange, no pre-shared keys.
constexpr const char *kTls13Suites = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256";
constexpr const char *kTls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20:!PSK:!aNULL";

// Encrypted bytes moved from the socket into the session at a time: a few records.
constexpr qint64 kPullStepBytes = 64 * 1024;
// Plain bytes asked of one SSL_read: a whole record.
constexpr qint64 kRecordBytes = 16 * 1024;
// Plain bytes encrypted before their records are handed to the socket, so the output buffer stays small.
constexpr qint64 kEncryptStepBytes = 64 * 1024;

// These deleters let create() return early at any step without leaking what it has parsed so far.
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct X509Free
{
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};

// The BIO reads the array's own memory without copying it, so `bytes` must outlive the BIO and
// stay unchanged.
std::unique_ptr<BIO, BioFree> readOnlyBio(const QByteArray &bytes)
{
    return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// The first error OpenSSL queued on this thread (its reason in words), and the queue cleared.
QString takeErrorText()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return {};
    if (const char *reason = ERR_reason_error_string(code))
        return QString::fromUtf8(reason);
    // Codes without a known reason are shown in hexadecimal: 255 would read "OpenSSL error ff".
    return QStringLiteral("OpenSSL error %1").arg(code, 0, 16);
}

} // namespace

std::shared_ptr<const TlsSessionContext> TlsSessionContext::create(const HttpTlsCredentials &credentials,
                                                                   QString &error)
{
    ERR_clear_error();
    // This BIO stays in use after the first certificate: it remembers its position, so the chain
    // loop further down goes on with the second one.
    auto certificates = readOnlyBio(credentials.certificatePem);
    std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        ERR_clear_error();
        error = QStringLiteral("invalid TLS certificate");
        return nullptr;
    }
    auto keyBytes = readOnlyBio(credentials.privateKeyPem);
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(keyBytes.get(), nullptr, nullptr, nullptr));
    if (!key) {
        ERR_clear_error();
        error = QStringLiteral("invalid TLS private key");
        return nullptr;
    }

    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
    if (!context) {
        error = QStringLiteral("TLS set-up failed: %1").arg(takeErrorText());
        return nullptr;
    }
    SSL_CTX *ctx = context.get();
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_set_ciphersuites(ctx, kTls13Suites) != 1 ||
        SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1) {
        error = QStringLiteral("TLS set-up failed: %1").arg(takeErrorText());
        return nullptr;
    }
    // With server preference, the order of the suite lists above decides between suites both sides
    // support, not the client's order.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // The context takes its own reference here, as it does for the key below, so the unique_ptr
    // still releases ours.
    if (SSL_CTX_use_certificate(ctx, certificate.get()) != 1) {
        error = QStringLiteral("invalid TLS certificate: %1").arg(takeErrorText());
        return nullptr;
    }
    // The certificates after the first are its chain.
    while (X509 *issuer = PEM_read_bio_X509(certificates.get(), nullptr, nullptr, nullptr)) {
        // On success the context owns `issuer`, so it is freed here only when the call fails.
        if (SSL_CTX_add0_chain_cert(ctx, issuer) != 1) {
            X509_free(issuer);
            error = QStringLiteral("invalid TLS certificate chain: %1").arg(takeErrorText());
            return nullptr;
        }
    }
    ERR_clear_error(); // the end of the PEM text
    if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) {
        error = QStringLiteral("invalid TLS private key: %1").arg(takeErrorText());
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        error = QStringLiteral("the TLS private key does not belong to the certificate");
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. From here on the TlsSessionContext
    // frees the SSL_CTX.
    return std::shared_ptr<const TlsSessionContext>(new TlsSessionContext(context.release()));
}

TlsSessionContext::~TlsSessionContext()
{
    SSL_CTX_free(m_context);
}

// SSL_new reads the member m_context, not the moved-from parameter; this works because m_context
// is declared before m_ssl. A fresh memory BIO reports "retry" when it is empty, which is why
// running out of input later shows as SSL_ERROR_WANT_READ and not as an end of stream.
TlsSession::TlsSession(std::shared_ptr<const TlsSessionContext> context)
    : m_context(std::move(context)), m_ssl(SSL_new(m_context->m_context)), m_input(BIO_new(BIO_s_mem())),
      m_output(BIO_new(BIO_s_mem()))
{
    if (!m_ssl || !m_input || !m_output)
        qFatal("out of memory for a TLS session");
    // The SSL object owns both BIOs from here on, so the destructor frees only m_ssl.
    SSL_set_bio(m_ssl, m_input, m_output);
    SSL_set_accept_state(m_ssl);
}

TlsSession::~TlsSession()
{
    SSL_free(m_ssl);
}

qint64 TlsSession::bufferedInput() const
{
    // Adds the encrypted bytes not yet processed to the plain rest of the current record. If a
    // 16384-byte record was read for only 1000 bytes, SSL_pending gives 15384. Bytes still in the
    // socket are not counted.
    return static_cast<qint64>(BIO_ctrl_pending(m_input)) + SSL_pending(m_ssl);
}

TlsSession::Handshake TlsSession::handshake(QTcpSocket &socket)
{
    if (m_state != State::Handshake)
        return m_state == State::Failed ? Handshake::Failed : Handshake::Done;
    for (;;) {
        ERR_clear_error();
        const int result = SSL_do_handshake(m_ssl);
        if (result == 1) {
            m_state = State::Open;
            // The last handshake messages may still be in m_output, and the peer needs them to
            // finish its side.
            push(socket);
            return Handshake::Done;
        }
        const int error = SSL_get_error(m_ssl, result);
        // Retries as long as the socket yields bytes. Once it is empty, the push below must run
        // before returning Pending, or the peer would wait for an answer that never left the
        // buffer.
        if (error == SSL_ERROR_WANT_READ && pull(socket))
            continue;
        push(socket); // an alert tells the peer why it failed
        if (error == SSL_ERROR_WANT_READ)
            return Handshake::Pending;
        fail(error);
        return Handshake::Failed;
    }
}

qint64 TlsSession::decrypt(QTcpSocket &socket, QByteArray &out, qint64 max)
{
    qint64 taken = 0;
    while (m_state == State::Open && taken < max) {
        const qsizetype start = out.size();
        // With `max` 40000 and full records waiting, the reads ask for 16384, 16384 and 7232
        // bytes.
        const int want = static_cast<int>(std::min(max - taken, kRecordBytes));
        out.resize(start + want);
        ERR_clear_error();
        const int read = SSL_read(m_ssl, out.data() + start, want);
        // Cuts off the part SSL_read did not fill; on an error (0 or negative) `out` is back to
        // its earlier size.
        out.resize(start + std::max(read, 0));
        if (read > 0) {
            taken += read;
            continue;
        }
        const int error = SSL_get_error(m_ssl, read);
        if (error == SSL_ERROR_WANT_READ) {
            // The socket is empty for now: the state stays Open and a later call carries on, even
            // in the middle of a record.
            if (!pull(socket))
                break;
        } else if (error == SSL_ERROR_ZERO_RETURN) {
            // Only the peer's direction has ended, so encrypt() and closeNotify() still work in
            // this state.
            m_state = State::PeerClosed;
        } else {
            // Bytes decrypted before the failure stay in `out` and are counted in the result.
            fail(error);
        }
    }
    push(socket); // what reading made: key updates, alerts
    return taken;
}

void TlsSession::encrypt(QTcpSocket &socket, const char *data, qint64 size)
{
    while (size > 0 && (m_state == State::Open || m_state == State::PeerClosed)) {
        // 150000 bytes go out in steps of 65536, 65536 and 18928. Data passed before the handshake
        // is done is neither sent nor kept.
        const qint64 step = std::min(size, kEncryptStepBytes);
        std::size_t written = 0;
        ERR_clear_error();
        if (SSL_write_ex(m_ssl, data, static_cast<std::size_t>(step), &written) != 1) {
            // SSL_write_ex reports failure as 0, which is the result SSL_get_error needs to see.
            fail(SSL_get_error(m_ssl, 0));
            break;
        }
        push(socket);
        data += written;
        size -= static_cast<qint64>(written);
    }
}

void TlsSession::closeNotify(QTcpSocket &socket)
{
    if (m_state != State::Open && m_state != State::PeerClosed)
        return;
    ERR_clear_error();
    // Does not wait for the peer's own close_notify. OpenSSL refuses writes after this, so
    // everything must have been encrypted before.
    SSL_shutdown(m_ssl);
    ERR_clear_error();
    push(socket);
}

bool TlsSession::pull(QTcpSocket &socket)
{
    char buffer[kPullStepBytes];
    const qint64 read = socket.read(buffer, sizeof buffer);
    // Zero (nothing there) and a negative result (a read error) are treated alike: no input to go
    // on with.
    if (read <= 0)
        return false;
    BIO_write(m_input, buffer, static_cast<int>(read));
    return true;
}

void TlsSession::push(QTcpSocket &socket)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(m_output, &data);
    if (size <= 0)
        return;
    // `data` points into m_output's own buffer, so the bytes must be handed over before the reset
    // discards them.
    sendBytes(socket, data, size);
    (void)BIO_reset(m_output);
}

// Callers fetch `sslError` first, because SSL_get_error looks at the queue that takeErrorText()
// empties. The number is used only when the queue held no reason.
void TlsSession::fail(int sslError)
{
    m_state = State::Failed;
    m_error = takeErrorText();
    if (m_error.isEmpty())
        m_error = QStringLiteral("TLS error %1").arg(sslError);
}

} // namespace tembrel
