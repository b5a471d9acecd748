#pragma once

#include "platform/secrets/secret_store.h"

#include <QHash>

#include <QString>

namespace tembrel::test {

// A secret store kept in one file readable only by its owner, for the engine host of the end-to-end tests: the
// engines run in network namespaces without a session bus, and a receiver's PIN must survive its restart.
// Entries live in memory and every change rewrites the whole file; results arrive in a later turn, as the real
// store's do.
class FileSecretStore : public SecretStore
{
public:
    // Loads the file when it exists; an unreadable or malformed file throws std::runtime_error.
    explicit FileSecretStore(QString path);

    QCoro::Task<std::optional<QString>> read(const QString &name) override;
    QCoro::Task<> write(const QString &name, const QString &text) override;
    QCoro::Task<> remove(const QString &name) override;

private:
    // Throws SecretStoreUnavailable when the file cannot be written.
    void save() const;

    QString m_path;
    QHash<QString, QString> m_entries;
};

} // namespace tembrel::test
