/*
 * Keeps header fields in one flat list and answers lookups by scanning it with sameName(), so the
 * order given and repeated names survive. Nothing is merged or normalised: the case of a name
 * stays as it was added.
 */
#include "platform/http/http_headers.h"

#include <algorithm>

namespace tembrel {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const
{
    for (const Field &field : m_fields) {
        if (sameName(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

QList<QByteArray> HttpHeaders::values(const QByteArray &name) const
{
    QList<QByteArray> found;
    for (const Field &field : m_fields) {
        if (sameName(field.first, name))
            found.append(field.second);
    }
    return found;
}

qsizetype HttpHeaders::count(const QByteArray &name) const
{
    return std::count_if(m_fields.begin(), m_fields.end(),
                         [&name](const Field &field) { return sameName(field.first, name); });
}

void HttpHeaders::add(const QByteArray &name, const QByteArray &value)
{
    m_fields.append({name, value});
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    // Drops every repeat first. The new field then goes to the end, not to the old place: setting
    // A in the list A, B, A gives B, A.
    remove(name);
    add(name, value);
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_fields.removeIf([&name](const Field &field) { return sameName(field.first, name); });
}

} // namespace tembrel
