#pragma once

#include <QString>
#include <QStringView>

namespace tembrel {

enum class PluralCategory { Zero, One, Other };

// A cardinal plural rule: which category a count falls in.
using PluralRule = PluralCategory (*)(double count);

// The rule of a language. Spanish and English share one rule; any other code gets the default rule and one
// warning line per code.
PluralRule pluralRuleFor(QStringView languageCode);

// The forms one plural key defines; an empty view means the key lacks that form.
struct PluralForms
{
    QStringView zero;
    QStringView one;
    QStringView other;
};

// Picks the form for the count: a missing zero or one form falls back to the other form, and a missing other
// form to nothing (the caller then shows the count itself).
QStringView selectPluralForm(PluralRule rule, const PluralForms &forms, double count);

} // namespace tembrel
