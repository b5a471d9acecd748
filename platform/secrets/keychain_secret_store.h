#pragma once

#include "platform/secrets/secret_store.h"

namespace tembrel {

// The secret store on the desktop's keychain through QtKeychain (Secret Service or KWallet), with entries
// grouped under a service name. The plain-text fallback is off: without a keychain every operation fails with
// SecretStoreUnavailable.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString text) override;
    QCoro::Task<> remove(QString name) override;

private:
    QString m_service;
};

} // namespace tembrel
