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
    const QString &path() const { return _path; }
    // The value of a query parameter, percent-decoded; none when the parameter is not given.
    std::optional<QString> queryValue(const QString &name) const;
    // The whole location as it was given.
    const QString &text() const { return _text; }

    friend bool operator==(const Location &a, const Location &b) { return a._text == b._text; }

private:
    QString _text;
    QString _path;
    QUrlQuery _query;
};

} // namespace tembrel
