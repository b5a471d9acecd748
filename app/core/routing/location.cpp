/*
 * Splits a location text into a decoded path and a query whose values are decoded on request.
 */
#include "core/routing/location.h"

#include <QUrl>

namespace tembrel {

Location Location::parse(const QString &text)
{
    Location location;
    location.m_text = text;
    const QUrl url(text, QUrl::TolerantMode);
    location.m_path = url.path(QUrl::FullyDecoded);
    // Kept encoded until the items are split: in "/send?target=a%26b" an early decode would turn
    // %26 into a separator and cut the value to "a".
    if (url.hasQuery())
        location.m_query = QUrlQuery(url.query(QUrl::FullyEncoded));
    return location;
}

std::optional<QString> Location::queryValue(const QString &name) const
{
    if (!m_query.hasQueryItem(name))
        return std::nullopt;
    return m_query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace tembrel
