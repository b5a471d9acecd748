/*
 * Keeps secrets in a hash and imitates a slow keychain: each operation packs its work into a
 * lambda, whenAnswering holds it back while a completer is present, and reportLater runs it and
 * hands over the result or the exception afterwards. Availability is checked inside the lambda, so
 * what counts is the state when the work runs, not when it was asked for.
 */
#include "platform/secrets/memory_secret_store.h"

#include "platform/async/next_turn.h"

#include <type_traits>

namespace tembrel {

namespace {

// Runs `effect` at once and reports its outcome in a later turn, so nothing touches the store after the
// suspension.
template <typename Effect> QCoro::Task<std::invoke_result_t<Effect>> reportLater(Effect effect)
{
    using T = std::invoke_result_t<Effect>;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            effect();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await nextTurn();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            // For an absent entry the effect returns an empty optional, which still fills the
            // outer one, so dereferencing result below is valid whenever failure is null.
            result = effect();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await nextTurn();
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace

void MemorySecretStore::setAnswering(bool answering)
{
    // Completed before the reset, since a completer destroyed unfinished fails its waiters.
    // Repeating false keeps the same completer, so earlier operations stay waiting on it.
    if (answering && m_answered) {
        m_answered->complete();
        m_answered.reset();
    } else if (!answering && !m_answered) {
        m_answered.emplace();
    }
}

template <typename Effect> QCoro::Task<std::invoke_result_t<Effect>> MemorySecretStore::whenAnswering(Effect effect)
{
    if (m_answered) {
        // Fails, without touching the store, when the store is destroyed first.
        QCoro::Task<> answered = m_answered->future();
        co_await std::move(answered);
    }
    co_return co_await reportLater(std::move(effect));
}

void MemorySecretStore::checkAvailable(const QString &name) const
{
    if (!m_available)
        throw SecretStoreUnavailable(
            QStringLiteral("cannot reach the secret \"%1\": the secret store is unavailable").arg(name).toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString name)
{
    return whenAnswering([this, name]() -> std::optional<QString> {
        checkAvailable(name);
        const auto it = m_entries.constFind(name);
        return it == m_entries.constEnd() ? std::nullopt : std::optional(*it);
    });
}

QCoro::Task<> MemorySecretStore::write(QString name, QString text)
{
    // Name and text are captured by value, since the lambda can run long after this call has
    // returned.
    return whenAnswering([this, name, text] {
        checkAvailable(name);
        m_entries.insert(name, text);
    });
}

QCoro::Task<> MemorySecretStore::remove(QString name)
{
    return whenAnswering([this, name] {
        checkAvailable(name);
        m_entries.remove(name);
    });
}

} // namespace tembrel
