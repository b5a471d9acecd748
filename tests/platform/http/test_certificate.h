/*
 * Runs openssl to write a one-day key and certificate to disk, reads both back into memory and
 * hands callers one shared pair.
 */
#pragma once

#include "platform/http/http_server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace tembrel::test {

// A throw-away self-signed RSA certificate and key, made once per test binary with the openssl command.
inline const HttpTlsCredentials &testCredentials()
{
    // The lambda runs on the first call only; later calls return the same object and start no
    // process.
    static const HttpTlsCredentials credentials = [] {
        // The directory and its files go when the lambda returns, so both PEM texts must be read
        // before that.
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
        const int status =
            QProcess::execute(QStringLiteral("openssl"),
                              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                               QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                               QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("1"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=tembrel-test")});
        QFile keyFile(key);
        QFile certificateFile(certificate);
        // A non-zero status skips the opens; either failure ends the whole test binary.
        if (status != 0 || !keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
            std::fputs("could not make a test certificate with openssl\n", stderr);
            std::abort();
        }
        return HttpTlsCredentials{certificateFile.readAll(), keyFile.readAll()};
    }();
    return credentials;
}

} // namespace tembrel::test
