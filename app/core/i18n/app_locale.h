#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace tembrel {

class Translations;

// The supported locales, in this order. Spanish is the base locale and the fallback of every reader.
enum class AppLocale { es = 0, en = 1 };

QString languageCode(AppLocale locale);

// Builds a new root table of the locale at once.
std::unique_ptr<Translations> buildSync(AppLocale locale);

// Builds a new root table of the locale. Spanish completes at once; English completes in a later turn of the
// event loop, so nobody may count on it being there right after asking.
QCoro::Task<std::unique_ptr<Translations>> build(AppLocale locale);

// Fixes the base locale and the supported locales, and resolves language codes to locales.
class AppLocaleUtils
{
public:
    static const AppLocaleUtils &instance();

    AppLocale baseLocale() const { return AppLocale::es; }
    QList<AppLocale> supportedLocales() const { return {AppLocale::es, AppLocale::en}; }

    // The supported locale with that language code, else the base locale ("und" resolves to Spanish).
    AppLocale parseLanguageCode(QStringView code) const;
};

} // namespace tembrel
