#include "core/i18n/app_locale.h"

#include "i18n/translations.h"

#include <QCoroTimer>
#include <QTimer>

namespace tembrel {

QString languageCode(AppLocale locale)
{
    return locale == AppLocale::en ? QStringLiteral("en") : QStringLiteral("es");
}

std::unique_ptr<Translations> buildSync(AppLocale locale)
{
    if (locale == AppLocale::en)
        return std::make_unique<TranslationsEn>();
    return std::make_unique<Translations>();
}

QCoro::Task<std::unique_ptr<Translations>> build(AppLocale locale)
{
    if (locale == AppLocale::en) {
        // The English texts are compiled in; yielding one turn keeps the switch asynchronous as callers expect.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
    }
    co_return buildSync(locale);
}

const AppLocaleUtils &AppLocaleUtils::instance()
{
    static const AppLocaleUtils utils;
    return utils;
}

AppLocale AppLocaleUtils::parseLanguageCode(QStringView code) const
{
    for (AppLocale locale : supportedLocales()) {
        if (languageCode(locale) == code)
            return locale;
    }
    return baseLocale();
}

} // namespace tembrel
