#include "core/widgets/tr_singleton.h"

#include "core/i18n/locale_settings.h"

#include <QQmlEngine>

namespace tembrel {

Tr *TrForeign::create(QQmlEngine *, QJSEngine *)
{
    static Tr *tr = new Tr(LocaleSettings::instance()); // shared by every engine, like the tables
    QQmlEngine::setObjectOwnership(tr, QQmlEngine::CppOwnership);
    return tr;
}

} // namespace tembrel
