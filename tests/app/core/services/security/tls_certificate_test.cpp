#include "core/services/security/tls_certificate.h"
#include "tests/app/core/services/security/served_certificate.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel::tls_certificate {
namespace {

// Runs the openssl tool on the given input and returns what it prints.
QString openssl(const QStringList &arguments, const QString &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input.toUtf8());
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class TlsCertificate : public ::testing::Test
{
protected:
    // Key generation is slow under the sanitizers: two identities serve every test.
    static void SetUpTestSuite()
    {
        withAddress = generateMaterial(QStringLiteral("192.168.1.20"));
        withoutAddress = generateMaterial(std::nullopt);
    }

    static inline TlsMaterial withAddress;
    static inline TlsMaterial withoutAddress;
};

TEST_F(TlsCertificate, ContentIsASelfSignedRsaV3Certificate)
{
    const QString text =
        openssl({QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-text")}, withAddress.certPem);
    for (const char *expected : {
             "Version: 3 (0x2)",
             "Signature Algorithm: sha256WithRSAEncryption",
             "Issuer: CN = Tembrel LAN device, O = Tembrel, OU = local-transfer",
             "Subject: CN = Tembrel LAN device, O = Tembrel, OU = local-transfer",
             "Public-Key: (2048 bit)",
             "Exponent: 65537 (0x10001)",
             "X509v3 Subject Alternative Name: \n                DNS:tembrel.local, DNS:192.168.1.20\n",
         })
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("critical")));
    EXPECT_FALSE(text.contains(QStringLiteral("Negative")));

    const QString bare = openssl(
        {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("subjectAltName")},
        withoutAddress.certPem);
    EXPECT_TRUE(bare.contains(QStringLiteral("DNS:tembrel.local\n"))) << bare.toStdString();
    EXPECT_FALSE(bare.contains(QStringLiteral(",")));

    const QSslCertificate certificate = QSslCertificate::fromData(withAddress.certPem.toUtf8()).value(0);
    EXPECT_EQ(certificate.effectiveDate().daysTo(certificate.expiryDate()), kValidityDays);
    EXPECT_EQ(certificate.effectiveDate().secsTo(certificate.expiryDate()), qint64(kValidityDays) * 86400);
    EXPECT_LE(std::abs(certificate.effectiveDate().secsTo(QDateTime::currentDateTimeUtc())), 600);
}

TEST_F(TlsCertificate, SerialNumbersAreRandomAndPositive)
{
    const QStringList serialArguments{QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-serial")};
    const QString first = openssl(serialArguments, withAddress.certPem).trimmed();
    const QString second = openssl(serialArguments, withoutAddress.certPem).trimmed();
    ASSERT_TRUE(first.startsWith(QStringLiteral("serial=")));
    EXPECT_NE(first, second);
    EXPECT_GT(first.size() - 7, 16) << first.toStdString(); // more than 64 bits, leading zero bytes aside
    EXPECT_LE(first.size() - 7, 2 * kSerialBytes);
}

TEST_F(TlsCertificate, KeyIsPkcs8AndBelongsToTheCertificate)
{
    EXPECT_TRUE(withAddress.keyPem.startsWith(QStringLiteral("-----BEGIN PRIVATE KEY-----\n")));
    EXPECT_TRUE(withAddress.certPem.startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----\n")));
    EXPECT_TRUE(keyMatchesCertificate(withAddress.certPem, withAddress.keyPem));
    EXPECT_FALSE(keyMatchesCertificate(withAddress.certPem, withoutAddress.keyPem));
    EXPECT_FALSE(keyMatchesCertificate(withAddress.certPem, QStringLiteral("junk")));
    EXPECT_FALSE(keyMatchesCertificate(QString(), withAddress.keyPem));
    EXPECT_FALSE(withAddress.toString().contains(QStringLiteral("PRIVATE")));
    EXPECT_EQ(withAddress.toString(), QStringLiteral("TlsMaterial(fingerprint=%1, certBytes=%2)")
                                          .arg(withAddress.fingerprint)
                                          .arg(withAddress.certPem.size()));
}

TEST_F(TlsCertificate, FingerprintIsTheSha256OfTheDer)
{
    const QByteArray der = QSslCertificate::fromData(withAddress.certPem.toUtf8()).value(0).toDer();
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(withAddress.fingerprint, expected);
    EXPECT_EQ(fingerprintOf(withAddress.certPem), expected);
    EXPECT_NE(expected,
              QString::fromLatin1(
                  QCryptographicHash::hash(withAddress.certPem.toUtf8(), QCryptographicHash::Sha256).toHex()));
    const QString tool = openssl(
        {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256")},
        withAddress.certPem);
    EXPECT_EQ(tool.section(QLatin1Char('='), 1).trimmed().remove(QLatin1Char(':')).toLower(), expected);
    EXPECT_EQ(fingerprintOf(QStringLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")),
              std::nullopt);
}

TEST_F(TlsCertificate, ServerPresentsTheCertificateToAPermissiveClient)
{
    const QSslCertificate served = test::servedCertificate(withAddress);
    ASSERT_FALSE(served.isNull());
    EXPECT_EQ(QString::fromLatin1(served.toPem()), withAddress.certPem);
    EXPECT_EQ(QString::fromLatin1(served.digest(QCryptographicHash::Sha256).toHex()), withAddress.fingerprint);
}

} // namespace
} // namespace tembrel::tls_certificate
