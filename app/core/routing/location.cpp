#include "core/routing/location.h"

#include <QUrl>

namespace tembrel {

Location Location::parse(const QString &text)
{
    Location location;
    location._text = text;
    const QUrl url(text, QUrl::TolerantMode);
    location._path = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        location._query = QUrlQuery(url.query(QUrl::FullyEncoded));
    return location;
}

std::optional<QString> Location::queryValue(const QString &name) const
{
    if (!_query.hasQueryItem(name))
        return std::nullopt;
    return _query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace tembrel
