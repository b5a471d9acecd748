#pragma once

#include "shell/app_root_view_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tembrel {

class AppRoot;
class DesktopColorScheme;

// What the root component reads to find the application: the view model of the root, made over the provider
// container of the entry point's AppRoot when the engine first asks for it.
class AppShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(tembrel::AppRootViewModel *root READ root CONSTANT)

public:
    // Called once by the entry point, before the root component loads.
    static void prepare(AppRoot *root);
    static AppShell *create(QQmlEngine *engine, QJSEngine *);

    AppRootViewModel *root() const { return m_root; }

private:
    AppShell(AppRoot &root, QQmlEngine &engine);

    DesktopColorScheme *m_desktop;
    AppRootViewModel *m_root;
};

} // namespace tembrel
