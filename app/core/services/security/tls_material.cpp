/*
 * Turns PEM text into Qt TLS configurations. An identity's two texts become UTF-8 bytes in a
 * server context, and these are parsed only when a configuration is asked for; the client
 * configuration uses neither.
 */
#include "core/services/security/tls_material.h"

#include <QSslCertificate>
#include <QSslKey>

namespace tembrel {

QSslConfiguration TlsServerContext::toSslConfiguration() const
{
    // This is a copy, so the changes below leave the process-wide default as it was.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({});
    // Text that does not parse gives an empty chain here, not an exception.
    configuration.setLocalCertificateChain(QSslCertificate::fromData(certificateChainPem, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(privateKeyPem, QSsl::Rsa, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QString TlsMaterial::toString() const
{
    return QStringLiteral("TlsMaterial(fingerprint=%1, certBytes=%2)").arg(fingerprint).arg(certPem.size());
}

TlsServerContext TlsMaterial::buildServerContext() const
{
    return {certPem.toUtf8(), keyPem.toUtf8()};
}

QSslConfiguration buildPermissiveClientContext()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({});
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace tembrel
