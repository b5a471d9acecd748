#pragma once

#include "platform/secrets/secret_store.h"

#include <QHash>

namespace tembrel {

// A secret store in memory, for tests. Results arrive in a later turn of the event loop, like the real one's;
// while marked unavailable every operation fails with SecretStoreUnavailable and changes nothing.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString text) override;
    QCoro::Task<> remove(QString name) override;

    void setAvailable(bool available) { m_available = available; }
    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    void checkAvailable(const QString &name) const;

    QHash<QString, QString> m_entries;
    bool m_available = true;
};

} // namespace tembrel
