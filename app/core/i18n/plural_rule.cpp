#include "core/i18n/plural_rule.h"

#include "platform/log/log.h"

#include <QSet>

namespace tembrel {

namespace {

// Equality is numeric, so 1.0 selects the one form like 1; fractions and negatives are "other".
PluralCategory cardinalRule(double count)
{
    if (count == 0)
        return PluralCategory::Zero;
    if (count == 1)
        return PluralCategory::One;
    return PluralCategory::Other;
}

} // namespace

PluralRule pluralRuleFor(QStringView languageCode)
{
    if (languageCode == u"es" || languageCode == u"en")
        return cardinalRule;
    // Only reached for a code without its own rule; warn once per code so a loop does not flood the log.
    static QSet<QString> warned;
    const QString code = languageCode.toString();
    if (!warned.contains(code)) {
        warned.insert(code);
        logLine(QStringLiteral("i18n"),
                QStringLiteral("no plural rule for language code \"%1\"; using the default rule").arg(code));
    }
    return cardinalRule;
}

QStringView selectPluralForm(PluralRule rule, const PluralForms &forms, double count)
{
    switch (rule(count)) {
    case PluralCategory::Zero:
        return forms.zero.isEmpty() ? forms.other : forms.zero;
    case PluralCategory::One:
        return forms.one.isEmpty() ? forms.other : forms.one;
    case PluralCategory::Other:
        break;
    }
    return forms.other;
}

} // namespace tembrel
