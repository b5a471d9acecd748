#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace tembrel::test {

// A throw-away self-signed certificate and key (EC P-256, quick to make) for TLS servers in tests.
struct TestIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

TestIdentity makeTestIdentity();

} // namespace tembrel::test
