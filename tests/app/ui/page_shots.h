#pragma once

#include "core/i18n/locale_settings.h"
#include "core/theme/tembrel_text.h"
#include "i18n/translations.h"
#include "tests/app/ui/qml_scene.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>

#include <gtest/gtest.h>

#include <functional>

namespace tembrel::test {

// Sets the QML theme variant of a view's engine: 0 light, 1 dark, 2 AMOLED.
inline void setThemeVariant(QQmlEngine &engine, int variant)
{
    QQmlComponent setter(&engine);
    setter.setData("import QtQuick\nimport Tembrel.Ui\nQtObject { Component.onCompleted: AppTheme.variant = " +
                       QByteArray::number(variant) + " }",
                   QUrl(QStringLiteral("qrc:/tests/SetVariant.qml")));
    delete setter.create();
}

// Closes every open popup of a view and lets its exit transition end.
inline void closePopups(QQuickView &view)
{
    for (QObject *popup : view.contentItem()->findChildren<QObject *>()) {
        if (popup->inherits("QQuickPopup") && popup->property("opened").toBool())
            QMetaObject::invokeMethod(popup, "close");
    }
    spin(std::chrono::milliseconds(300));
}

// The texts a picture must show, read from the current language's table.
using ShownTexts = std::function<QStringList(const Translations &)>;

// Saves the window in light and dark, Spanish and English, as artifacts/<area>/<name>-<theme>-<language>.png;
// `open` runs before each picture (to open a sheet or a dialog), and the popups are closed after it. Each picture
// must show the texts of `shows` where a person sees them, so a screen that draws wrong fails, not only looks wrong.
inline void screenshots(QQuickView &view, const QString &area, const QString &name,
                        const std::function<void()> &open = {}, const ShownTexts &shows = {})
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/") + area;
    QDir().mkpath(folder);
    for (const AppLocale locale : {AppLocale::es, AppLocale::en}) {
        runTask(LocaleSettings::instance().setLocale(locale));
        spin(std::chrono::milliseconds(50)); // the screens follow one turn later
        for (const auto &[variant, theme] : {std::pair{0, "light"}, std::pair{1, "dark"}}) {
            setThemeVariant(*view.engine(), variant);
            if (open)
                open();
            spin(std::chrono::milliseconds(400)); // entry transitions settle
            const QImage shot = view.grabWindow();
            ASSERT_FALSE(shot.isNull());
            const QString path =
                folder + QStringLiteral("/%1-%2-%3.png")
                             .arg(name, QLatin1String(theme),
                                  locale == AppLocale::en ? QStringLiteral("en") : QStringLiteral("es"));
            EXPECT_TRUE(shot.save(path)) << path.toStdString();
            if (shows) {
                const QStringList seen = visibleTexts(&view, {kIconFamily, kFilledIconFamily});
                for (const QString &text : shows(LocaleSettings::instance().providerTable()))
                    EXPECT_TRUE(seen.contains(text)) << path.toStdString() << " shows no " << text.toStdString();
            }
            closePopups(view);
        }
    }
    setThemeVariant(*view.engine(), 0);
    runTask(LocaleSettings::instance().setLocale(AppLocale::es));
    spin(std::chrono::milliseconds(50));
}

} // namespace tembrel::test
