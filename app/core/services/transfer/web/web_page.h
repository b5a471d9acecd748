#pragma once

#include <QByteArray>
#include <QLatin1StringView>

#include <span>

namespace tembrel {

// The browser upload page: one self-contained document (inline styles and script) that the receive server
// answers on "/" and "/web" while the web receiver is on. Built into the binary; the bytes are shared, not copied.
QByteArray webPageHtml();

// A font the page loads, by the path it requests and the bundled file in <asset folder>/fonts that answers it.
struct WebPageFont
{
    QLatin1StringView requestPath;
    QLatin1StringView fileName;
};

// Every font the page requests; nothing else below "/assets/" is served to browsers.
std::span<const WebPageFont> webPageFonts();

} // namespace tembrel
