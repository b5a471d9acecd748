#pragma once

#include "core/i18n/tr.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace tembrel {

// The texts for QML as the singleton `Tr`: one instance for the process, over LocaleSettings::instance().
struct TrForeign
{
    Q_GADGET
    QML_FOREIGN(tembrel::Tr)
    QML_NAMED_ELEMENT(Tr)
    QML_SINGLETON

public:
    static Tr *create(QQmlEngine *, QJSEngine *);
};

} // namespace tembrel
