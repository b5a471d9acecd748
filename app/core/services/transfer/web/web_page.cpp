/*
 * Supplies the upload page from the Qt resource linked into the binary, and the fixed table that
 * pairs each font path with its bundled file. The page is loaded on the first request for it and
 * kept from then on.
 */
#include "core/services/transfer/web/web_page.h"

#include <QResource>

#include <array>

namespace tembrel {

namespace {

constexpr auto kPageResource = ":/tembrel/web/web_page.html";

constexpr std::array kFonts{
    WebPageFont{QLatin1StringView("/assets/inter-regular.ttf"), QLatin1StringView("Inter_400Regular.ttf")},
    WebPageFont{QLatin1StringView("/assets/inter-medium.ttf"), QLatin1StringView("Inter_500Medium.ttf")},
    WebPageFont{QLatin1StringView("/assets/inter-semibold.ttf"), QLatin1StringView("Inter_600SemiBold.ttf")},
    WebPageFont{QLatin1StringView("/assets/inter-bold.ttf"), QLatin1StringView("Inter_700Bold.ttf")},
    WebPageFont{QLatin1StringView("/assets/allura.ttf"), QLatin1StringView("Allura_400Regular.ttf")},
};

QByteArray loadPage()
{
    // The resource is linked into tembrel_core; a missing one is a build fault, not a runtime condition.
    const QResource resource(QString::fromLatin1(kPageResource));
    Q_ASSERT_X(resource.isValid(), "webPageHtml", "web page resource is not linked in");
    return resource.uncompressedData();
}

} // namespace

QByteArray webPageHtml()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const QByteArray page = loadPage();
    return page;
}

std::span<const WebPageFont> webPageFonts()
{
    // The span points into a constant with static lifetime, so callers may keep it.
    return kFonts;
}

} // namespace tembrel
