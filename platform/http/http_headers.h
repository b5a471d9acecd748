#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace tembrel {

// Header fields in the order given. Names compare without regard to case; a name may occur more than once, so a
// repeat stays visible to whoever must refuse it.
class HttpHeaders
{
public:
    using Field = std::pair<QByteArray, QByteArray>;

    // The first value of the name, or none.
    std::optional<QByteArray> value(const QByteArray &name) const;
    QList<QByteArray> values(const QByteArray &name) const;
    qsizetype count(const QByteArray &name) const;
    bool contains(const QByteArray &name) const { return count(name) > 0; }

    void add(const QByteArray &name, const QByteArray &value);
    // Replaces every field of the name with one.
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);

    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }

private:
    QList<Field> m_fields;
};

} // namespace tembrel
