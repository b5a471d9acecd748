#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

namespace tembrel {

// What a TLS server presents: the certificate chain and its private key, both PEM.
struct TlsServerContext
{
    QByteArray certificateChainPem;
    QByteArray privateKeyPem;

    // The same for a Qt TLS server: our certificate and key, no trusted roots, no client certificates asked.
    QSslConfiguration toSslConfiguration() const;
};

// This device's TLS identity. The key is a secret: it never appears in the text form or in a log line.
struct TlsMaterial
{
    QString certPem;     // X.509 certificate, PEM
    QString keyPem;      // RSA private key, PKCS#8 PEM
    QString fingerprint; // SHA-256 of the certificate's DER, 64 lower-case hex digits

    // "TlsMaterial(fingerprint=..., certBytes=...)".
    QString toString() const;

    TlsServerContext buildServerContext() const;

    friend bool operator==(const TlsMaterial &, const TlsMaterial &) = default;
};

// A client context that trusts no roots and asks for no check: peers present self-signed certificates, and
// every certificate a peer presents is accepted.
QSslConfiguration buildPermissiveClientContext();

} // namespace tembrel
