#pragma once

#include "platform/async/completer.h"
#include "platform/secrets/secret_store.h"

#include <QHash>

namespace tembrel {

// A secret store in memory, for tests. Results arrive in a later turn of the event loop, like the real one's;
// while marked unavailable every operation fails with SecretStoreUnavailable and changes nothing. While not
// answering (a locked keyring whose unlock prompt nobody answers) operations wait, and take effect in the order
// asked once it answers again; destroyed meanwhile, the store fails them.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString text) override;
    QCoro::Task<> remove(QString name) override;

    void setAvailable(bool available) { m_available = available; }
    void setAnswering(bool answering);
    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    void checkAvailable(const QString &name) const;
    template <typename Effect> QCoro::Task<std::invoke_result_t<Effect>> whenAnswering(Effect effect);

    QHash<QString, QString> m_entries;
    bool m_available = true;
    // Present while the store does not answer.
    std::optional<Completer<>> m_answered;
};

} // namespace tembrel
