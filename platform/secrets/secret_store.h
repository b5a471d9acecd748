#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tembrel {

// The secret store could not be reached or refused the operation (no Secret Service, locked, access denied).
// An absent entry is not this error: read() gives none for it.
class SecretStoreUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Named text entries of the current user kept in protected storage. Every operation is asynchronous and fails
// with SecretStoreUnavailable when the storage cannot serve it. Secret texts are never logged.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The entry's text, or none when there is no entry of that name.
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    // Creates or replaces the entry.
    virtual QCoro::Task<> write(QString name, QString text) = 0;
    // Deletes the entry; an absent entry is not an error.
    virtual QCoro::Task<> remove(QString name) = 0;
};

} // namespace tembrel
