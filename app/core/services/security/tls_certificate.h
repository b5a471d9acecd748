#pragma once

#include "core/services/security/tls_material.h"

#include <QString>

#include <optional>
#include <stdexcept>

// Making and checking this device's self-signed certificate (OpenSSL).
namespace tembrel::tls_certificate {

inline constexpr int kRsaBits = 2048;
inline constexpr int kValidityDays = 3650;
// Serial numbers are random so that a browser never sees two of our certificates with the same issuer and serial.
inline constexpr int kSerialBytes = 16;
inline constexpr char kCommonName[] = "Tembrel LAN device";
inline constexpr char kOrganization[] = "Tembrel";
inline constexpr char kOrganizationalUnit[] = "local-transfer";
// The first subject alternative name; the device's IPv4 address follows when it is known.
inline constexpr char kLocalHostName[] = "tembrel.local";

// The cryptography library refused a step.
class TlsCertificateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A new RSA key and self-signed X.509 v3 certificate naming the local host and, when given, the local address.
// Lengthy (key generation): run it on a worker. Throws TlsCertificateError.
TlsMaterial generateMaterial(const std::optional<QString> &localAddress);

// Lower-case hex SHA-256 of the certificate's DER encoding, or none when the text holds no certificate.
std::optional<QString> fingerprintOf(const QString &certPem);

// True when the PEM key is the private key of the PEM certificate; false when either does not parse.
bool keyMatchesCertificate(const QString &certPem, const QString &keyPem);

} // namespace tembrel::tls_certificate
