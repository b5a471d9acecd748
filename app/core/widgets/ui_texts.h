#pragma once

#include "core/utils/formatters.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tembrel {

// The texts the shared widgets and formatters read, by dotted key, in the current language.
class UiTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    static UiTexts *instance();
    static UiTexts *create(QQmlEngine *, QJSEngine *);

    QString language() const { return _language; }
    // "en" selects English; anything else Spanish, the base language.
    void setLanguage(const QString &language);

    // The text of a plain key; the key itself when there is none, so a missing text shows where it belongs.
    Q_INVOKABLE QString text(const QString &key) const;
    RelativeTimeTexts relativeTimeTexts() const;
    SizeUnitTexts sizeUnitTexts() const;

Q_SIGNALS:
    void languageChanged();

private:
    UiTexts() = default;
    QString _language = QStringLiteral("es");
};

} // namespace tembrel
