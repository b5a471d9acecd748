#include "core/services/security/tls_certificate.h"
#include "core/services/security/tls_identity.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/settings/settings_store.h"
#include "tests/app/core/services/security/served_certificate.h"

#include "tests/support/task_failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

const QString kCert = QString::fromLatin1(kTlsCertPemSetting);
const QString kFingerprint = QString::fromLatin1(kTlsFingerprintSetting);
const QString kKey = QString::fromLatin1(kTlsKeyPemSecret);
const QString kLegacyKey = QString::fromLatin1(kTlsLegacyKeyPemSetting);
const std::optional<QString> kAddress = QStringLiteral("127.0.0.1");

class TlsIdentityTest : public ::testing::Test
{
protected:
    // Key generation is slow under the sanitizers: two ready identities seed the stores.
    static void SetUpTestSuite()
    {
        first = tls_certificate::generateMaterial(kAddress);
        second = tls_certificate::generateMaterial(std::nullopt);
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("settings.json")); }

    void store(const TlsMaterial &material)
    {
        test::runTask(settings->setString(kCert, material.certPem));
        test::runTask(settings->setString(kFingerprint, material.fingerprint));
        test::runTask(secrets.write(kKey, material.keyPem));
    }

    TlsMaterial load() { return test::runTask(identity->loadOrCreate(kAddress)); }

    // What the stores hold, read back from a fresh settings store on the same file.
    TlsMaterial stored()
    {
        identity.reset();
        settings.reset();
        SettingsStore reopened(settingsPath());
        EXPECT_FALSE(reopened.contains(kLegacyKey));
        return {reopened.getString(kCert).value_or(QString()), secrets.entries().value(kKey),
                reopened.getString(kFingerprint).value_or(QString())};
    }

    static inline TlsMaterial first;
    static inline TlsMaterial second;

    QTemporaryDir home;
    MemorySecretStore secrets;
    std::unique_ptr<SettingsStore> settings = std::make_unique<SettingsStore>(settingsPath());
    std::unique_ptr<TlsIdentity> identity = std::make_unique<TlsIdentity>(*settings, secrets);
};

TEST_F(TlsIdentityTest, FirstLoadMakesAndStoresAnIdentityThatIsServed)
{
    const TlsMaterial made = load();
    EXPECT_TRUE(tls_certificate::keyMatchesCertificate(made.certPem, made.keyPem));
    EXPECT_EQ(load(), made);

    const QSslCertificate served = test::servedCertificate(made);
    ASSERT_FALSE(served.isNull());

    const TlsMaterial kept = stored();
    EXPECT_EQ(kept, made);
    EXPECT_EQ(QString::fromLatin1(served.toPem()), kept.certPem);
    EXPECT_EQ(QString::fromLatin1(served.digest(QCryptographicHash::Sha256).toHex()), kept.fingerprint);
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("PRIVATE KEY"));
}

TEST_F(TlsIdentityTest, ConcurrentLoadsShareOneOperation)
{
    auto both = [&]() -> QCoro::Task<QList<TlsMaterial>> {
        QCoro::Task<TlsMaterial> a = identity->loadOrCreate(kAddress);
        QCoro::Task<TlsMaterial> b = identity->loadOrCreate(std::nullopt);
        const TlsMaterial one = co_await std::move(a);
        const TlsMaterial two = co_await std::move(b);
        co_return QList<TlsMaterial>{one, two};
    };
    const QList<TlsMaterial> results = test::runTask(both());
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(stored(), results[0]);
}

TEST_F(TlsIdentityTest, StoredIdentityIsKept)
{
    store(first);
    EXPECT_EQ(load(), first);
    EXPECT_EQ(stored(), first);
}

TEST_F(TlsIdentityTest, UnusableStoredIdentityIsReplaced)
{
    struct Case
    {
        const char *name;
        QString certPem;
        QString keyPem;
    };
    const Case cases[] = {
        {"empty key", first.certPem, QString()},
        {"empty certificate", QString(), first.keyPem},
        {"key of another certificate", first.certPem, second.keyPem},
        {"certificate that does not parse",
         QStringLiteral("-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n"), first.keyPem},
    };
    for (const Case &c : cases) {
        test::runTask(settings->setString(kCert, c.certPem));
        test::runTask(settings->setString(kFingerprint, first.fingerprint));
        test::runTask(secrets.write(kKey, c.keyPem));
        const TlsMaterial made = load();
        EXPECT_NE(made.fingerprint, first.fingerprint) << c.name;
        EXPECT_NE(made.keyPem, first.keyPem) << c.name;
        EXPECT_TRUE(tls_certificate::keyMatchesCertificate(made.certPem, made.keyPem)) << c.name;
        EXPECT_EQ(settings->getString(kCert), made.certPem) << c.name;
        EXPECT_EQ(secrets.entries().value(kKey), made.keyPem) << c.name;
        EXPECT_EQ(settings->getString(kFingerprint), made.fingerprint) << c.name;
    }
}

TEST_F(TlsIdentityTest, WrongOrMissingFingerprintIsRewrittenFromTheCertificate)
{
    for (const QString &fingerprint : {second.fingerprint, QString()}) {
        store(first);
        test::runTask(settings->setString(kFingerprint, fingerprint));
        EXPECT_EQ(load(), first);
        EXPECT_EQ(settings->getString(kFingerprint), first.fingerprint);
    }
}

TEST_F(TlsIdentityTest, KeyInTheSettingsMovesToTheSecretStore)
{
    test::runTask(settings->setString(kCert, first.certPem));
    test::runTask(settings->setString(kFingerprint, first.fingerprint));
    test::runTask(settings->setString(kLegacyKey, first.keyPem));
    EXPECT_EQ(load(), first);
    EXPECT_EQ(secrets.entries().value(kKey), first.keyPem);
    EXPECT_EQ(stored(), first);
}

TEST_F(TlsIdentityTest, SettingsCopyOfAStoredKeyIsRemoved)
{
    store(first);
    test::runTask(settings->setString(kLegacyKey, second.keyPem));
    EXPECT_EQ(load(), first);
    EXPECT_EQ(stored(), first);
}

TEST_F(TlsIdentityTest, RegenerateReplacesTheIdentityAfterARunningLoad)
{
    store(first);
    auto overlap = [&]() -> QCoro::Task<QList<TlsMaterial>> {
        QCoro::Task<TlsMaterial> loading = identity->loadOrCreate(kAddress);
        QCoro::Task<TlsMaterial> regenerating = identity->regenerate(kAddress);
        QCoro::Task<TlsMaterial> sharing = identity->loadOrCreate(kAddress);
        const TlsMaterial loaded = co_await std::move(loading);
        const TlsMaterial shared = co_await std::move(sharing);
        // The key of the new identity is being made now: a load started meanwhile waits for it.
        QCoro::Task<TlsMaterial> later = identity->loadOrCreate(kAddress);
        const TlsMaterial renewed = co_await std::move(regenerating);
        const TlsMaterial after = co_await std::move(later);
        co_return QList<TlsMaterial>{loaded, shared, renewed, after};
    };
    const QList<TlsMaterial> results = test::runTask(overlap());
    EXPECT_EQ(results[0], first);
    EXPECT_EQ(results[1], first);
    EXPECT_NE(results[2].fingerprint, first.fingerprint);
    EXPECT_EQ(results[3], results[2]);
    EXPECT_EQ(stored(), results[2]);
}

TEST_F(TlsIdentityTest, UnavailableSecretStoreFailsAndKeepsTheStoredIdentity)
{
    store(first);
    secrets.setAvailable(false);
    EXPECT_TRUE(test::runTaskExpecting<SecretStoreUnavailable>(identity->loadOrCreate(kAddress)));
    EXPECT_TRUE(test::runTaskExpecting<SecretStoreUnavailable>(identity->regenerate(kAddress)));
    EXPECT_EQ(settings->getString(kCert), first.certPem);
    secrets.setAvailable(true);
    EXPECT_EQ(load(), first);
}

TEST_F(TlsIdentityTest, OperationsStopWhenTheIdentityIsGone)
{
    QCoro::Task<TlsMaterial> loading = identity->loadOrCreate(kAddress);
    identity.reset();
    EXPECT_TRUE(test::runTaskExpecting<StateError>(std::move(loading)));
    EXPECT_TRUE(secrets.entries().isEmpty());
}

} // namespace
} // namespace tembrel
