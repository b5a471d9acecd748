#include "core/utils/licence_registry.h"

namespace tembrel {

LicenceRegistry &LicenceRegistry::instance()
{
    static LicenceRegistry registry;
    return registry;
}

LicenceEntry bundledFontLicence()
{
    return {{QStringLiteral("Inter"), QStringLiteral("JetBrains Mono"), QStringLiteral("Allura (fonts)")},
            QStringLiteral("The fonts Inter, JetBrains Mono and Allura ship with this application under the SIL Open "
                           "Font License, Version 1.1 (OFL-1.1). The full licence text is available at "
                           "https://openfontlicense.org/open-font-license-official-text/. The fonts are used and "
                           "redistributed under the terms of that licence.")};
}

} // namespace tembrel
