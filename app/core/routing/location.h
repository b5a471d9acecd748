#pragma once

#include <QString>
#include <QUrlQuery>

#include <optional>

namespace tembrel {

// A place as the router names it: a path and an optional query ("/send?target=10.0.0.7").
class Location
{
public:
    Location() = default;
    static Location parse(const QString &text);

    // Without the query.
    const QString &path() const { return m_path; }
    // The value of a query parameter, percent-decoded; none when the parameter is not given.
    std::optional<QString> queryValue(const QString &name) const;
    // The whole location as it was given.
    const QString &text() const { return m_text; }

    friend bool operator==(const Location &a, const Location &b) { return a.m_text == b.m_text; }

private:
    QString m_text;
    QString m_path;
    QUrlQuery m_query;
};

} // namespace tembrel
