#pragma once

#include "core/services/security/tls_material.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace tembrel::test {

// Serves `material` on loopback and returns the certificate a permissive client is shown; a null certificate, with
// the failure recorded, when the handshake does not finish.
inline QSslCertificate servedCertificate(const TlsMaterial &material)
{
    QSslServer server;
    server.setSslConfiguration(material.buildServerContext().toSslConfiguration());
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "cannot listen: " << server.errorString().toStdString();
        return QSslCertificate();
    }
    QSslSocket client;
    client.setSslConfiguration(buildPermissiveClientContext());
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!encrypted.wait(10000)) {
        ADD_FAILURE() << "no handshake: " << client.errorString().toStdString();
        return QSslCertificate();
    }
    const QSslCertificate served = client.peerCertificate();
    client.disconnectFromHost();
    server.close();
    return served;
}

} // namespace tembrel::test
