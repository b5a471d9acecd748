#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <utility>

namespace tembrel {

// A map from text keys to values that keeps insertion order, as the wire's file maps do, with hashed look-up so
// a session of many files is not searched linearly on every upload request. Entries stay where they were put: an
// entry's key is const, so a store that relocates on growth would copy every entry each time, and a map read from
// a peer's text cannot know its length in advance.
template <typename V> class OrderedMap
{
public:
    using Entry = std::pair<const QString, V>;

    OrderedMap() = default;
    OrderedMap(const OrderedMap &) = default;
    OrderedMap(OrderedMap &&) noexcept = default;
    // Whole entries are replaced, never assigned into: their keys are const.
    OrderedMap &operator=(const OrderedMap &other)
    {
        if (this != &other)
            *this = OrderedMap(other);
        return *this;
    }
    OrderedMap &operator=(OrderedMap &&other) noexcept
    {
        std::deque<Entry>(std::move(other.m_entries)).swap(m_entries);
        m_index = std::move(other.m_index);
        return *this;
    }
    ~OrderedMap() = default;

    // Appends a new key, or replaces the value of a known key where it stands.
    V &insert(const QString &key, V value)
    {
        if (const auto it = m_index.constFind(key); it != m_index.constEnd())
            return m_entries[static_cast<size_t>(*it)].second = std::move(value);
        m_index.insert(key, static_cast<qsizetype>(m_entries.size()));
        return m_entries.emplace_back(key, std::move(value)).second;
    }

    // Room for `count` keys in the index, so that filling a long map rehashes none.
    void reserve(qsizetype count) { m_index.reserve(count); }

    const V *find(const QString &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[static_cast<size_t>(*it)].second;
    }
    V *find(const QString &key) { return const_cast<V *>(std::as_const(*this).find(key)); }
    bool contains(const QString &key) const { return m_index.contains(key); }

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    QStringList keys() const
    {
        QStringList out;
        out.reserve(size());
        for (const auto &entry : m_entries)
            out.append(entry.first);
        return out;
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b) { return a.m_entries == b.m_entries; }

private:
    std::deque<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace tembrel
