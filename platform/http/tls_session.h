#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/types.h>

#include <memory>

class QTcpSocket;

namespace tembrel {

// A certificate and its private key, both PEM.
struct HttpTlsCredentials
{
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// The server's side of TLS, shared by all its sessions: its certificate (and chain) and key, TLS 1.2 or later, only
// forward-secret AEAD suites (the TLS 1.3 ones, and ECDHE with AES-GCM or ChaCha20-Poly1305 for TLS 1.2), no
// client certificate asked for.
class TlsSessionContext
{
public:
    // The context, or nothing with `error` saying what is wrong with the credentials.
    static std::shared_ptr<const TlsSessionContext> create(const HttpTlsCredentials &credentials, QString &error);
    ~TlsSessionContext();

    TlsSessionContext(const TlsSessionContext &) = delete;
    TlsSessionContext &operator=(const TlsSessionContext &) = delete;

private:
    friend class TlsSession;
    explicit TlsSessionContext(SSL_CTX *context) : m_context(context) {}

    SSL_CTX *m_context;
};

// The TLS state of one accepted connection, on memory buffers over its plain socket: encrypted bytes are taken from
// the socket as decryption needs them, and the records it makes (handshake messages, answers, alerts) go straight to
// the system when the socket has nothing queued, else into the socket's queue. It owns the SSL object; whoever holds
// the connection (the connection itself, its detached holder, its lingering close) holds it with the socket.
class TlsSession
{
public:
    explicit TlsSession(std::shared_ptr<const TlsSessionContext> context);
    ~TlsSession();

    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    enum class Handshake { Pending, Done, Failed };
    // Steps the handshake with what the socket holds and sends its answers. On Failed, errorText() says why.
    Handshake handshake(QTcpSocket &socket);
    // Appends up to `max` decrypted bytes to `out`, decrypting as much of what the socket holds as that takes, and
    // returns how many. Once the peer has ended the session (close_notify) or its input was bad, it decrypts no more:
    // see ended().
    qint64 decrypt(QTcpSocket &socket, QByteArray &out, qint64 max);
    // Encrypts `bytes` and sends the records; nothing once the session has failed.
    void encrypt(QTcpSocket &socket, const char *data, qint64 size);
    // Sends close_notify when the session is established and sound.
    void closeNotify(QTcpSocket &socket);

    // The peer sent close_notify, or the session failed: no more input comes through it.
    bool ended() const { return m_state == State::PeerClosed || m_state == State::Failed; }
    bool failed() const { return m_state == State::Failed; }
    // Why the session failed; empty when it has not.
    const QString &errorText() const { return m_error; }
    // Encrypted bytes taken from the socket and plain ones decrypted, that nobody has read yet.
    qint64 bufferedInput() const;

private:
    enum class State { Handshake, Open, PeerClosed, Failed };

    // Moves encrypted bytes from the socket into the session; false when the socket has none.
    bool pull(QTcpSocket &socket);
    // Hands the records made so far to the socket.
    void push(QTcpSocket &socket);
    void fail(int sslError);

    std::shared_ptr<const TlsSessionContext> m_context;
    SSL *m_ssl;
    BIO *m_input;  // owned by m_ssl
    BIO *m_output; // owned by m_ssl
    State m_state = State::Handshake;
    QString m_error;
};

} // namespace tembrel
