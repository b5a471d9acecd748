#pragma once

#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"

#include <exception>
#include <optional>

namespace tembrel {

// The state of a value that arrives asynchronously (future and stream providers, notifiers that load): loading,
// a value, or an error. A reload keeps the previous value (and error) while it runs, so readers can go on
// showing it; an error keeps the previous value too.
template <typename T> class AsyncValue
{
public:
    using ValueType = T;

    static AsyncValue loading() { return AsyncValue(std::nullopt, nullptr, true); }
    static AsyncValue data(T value) { return AsyncValue(std::move(value), nullptr, false); }
    static AsyncValue error(std::exception_ptr error) { return AsyncValue(std::nullopt, std::move(error), false); }

    // Loading again, keeping what this one holds.
    AsyncValue reloading() const { return AsyncValue(m_value, m_error, true); }
    // Failed, keeping this one's value.
    AsyncValue failed(std::exception_ptr error) const { return AsyncValue(m_value, std::move(error), false); }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }

    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    // Throws StateError when there is no value (yet).
    const T &value() const
    {
        if (!m_value)
            throw StateError(QStringLiteral("no value yet"));
        return *m_value;
    }
    const std::exception_ptr &error() const { return m_error; }
    QString errorText() const { return m_error ? tembrel::errorText(m_error) : QString(); }

private:
    AsyncValue(std::optional<T> value, std::exception_ptr error, bool loading)
        : m_value(std::move(value)), m_error(std::move(error)), m_loading(loading)
    {
    }

    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading;
};

} // namespace tembrel
