#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <memory>
#include <typeinfo>

namespace tembrel::detail {

// The argument of one member of a provider family, compared and hashed through its own type.
struct FamilyArg
{
    virtual ~FamilyArg() = default;
    virtual bool equals(const FamilyArg &other) const = 0;
    virtual std::size_t hash() const = 0;
};

template <typename A> struct TypedFamilyArg final : FamilyArg
{
    explicit TypedFamilyArg(A v) : value(std::move(v)) {}
    bool equals(const FamilyArg &other) const override
    {
        const auto *typed = dynamic_cast<const TypedFamilyArg *>(&other);
        return typed && typed->value == value;
    }
    std::size_t hash() const override { return qHash(value); }
    A value;
};

// Identifies one provider: a descriptor (or family) id, plus the argument for a family member.
struct ProviderKey
{
    quint64 id = 0;
    std::shared_ptr<const FamilyArg> arg;

    static quint64 nextId()
    {
        static std::atomic<quint64> counter{0};
        return ++counter;
    }

    friend bool operator==(const ProviderKey &a, const ProviderKey &b)
    {
        if (a.id != b.id || bool(a.arg) != bool(b.arg))
            return false;
        return !a.arg || a.arg->equals(*b.arg);
    }
};

struct ProviderKeyHash
{
    std::size_t operator()(const ProviderKey &key) const
    {
        return std::hash<quint64>()(key.id) ^ (key.arg ? key.arg->hash() * 31 : 0);
    }
};

} // namespace tembrel::detail
