#pragma once

#include "core/services/security/tls_material.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tembrel {

class SecretStore;
class SettingsStore;

// Where the identity is kept: certificate and fingerprint in the settings store, the key in the secret store.
inline constexpr char kTlsCertPemSetting[] = "tembrel.tls.certPem";
inline constexpr char kTlsFingerprintSetting[] = "tembrel.tls.fingerprint";
inline constexpr char kTlsKeyPemSecret[] = "tembrel.tls.keyPem";
// Older versions kept the key under this settings key; it is only read to be moved to the secret store.
inline constexpr char kTlsLegacyKeyPemSetting[] = "tembrel.tls.keyPem";

// This device's TLS identity: made once (the key on a worker thread), kept across restarts, replaced only by
// regenerate(). The application holds one instance, so one load is in progress at a time for the whole process.
// Both stores must outlive it. Event-loop thread only.
class TlsIdentity
{
public:
    TlsIdentity(SettingsStore &settings, SecretStore &secrets);
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity &) = delete;
    TlsIdentity &operator=(const TlsIdentity &) = delete;

    // The stored identity, made and stored first when none is stored or the stored one is unusable (a key that
    // does not belong to the certificate). A stored fingerprint that disagrees with the certificate is rewritten.
    // Calls made while one is in progress share its result. `localAddress` (IPv4 text) is named in a new
    // certificate. Fails when a store cannot be read or written.
    QCoro::Task<TlsMaterial> loadOrCreate(std::optional<QString> localAddress);

    // Makes, stores and yields a new identity after any load in progress has ended (whatever its outcome); a load
    // started while it runs yields the new identity.
    QCoro::Task<TlsMaterial> regenerate(std::optional<QString> localAddress);

private:
    struct Shared;
    static QCoro::Task<> runLoad(std::shared_ptr<Shared> shared, std::optional<QString> localAddress);
    static QCoro::Task<TlsMaterial> load(std::shared_ptr<Shared> shared, std::optional<QString> localAddress);
    static QCoro::Task<TlsMaterial> generateAndPersist(std::shared_ptr<Shared> shared,
                                                       std::optional<QString> localAddress);

    // Kept alive by running operations, which stop at their next step once this identity is gone.
    std::shared_ptr<Shared> shared;
};

} // namespace tembrel
