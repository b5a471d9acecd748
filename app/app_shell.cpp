/*
 * Hands the QML engine its one application object. prepare() parks the root in a function-local
 * static and create() picks it up when the engine asks for the singleton, so prepare() has to run
 * first; otherwise create() logs the mistake and gives null.
 */
#include "app/app_shell.h"

#include "platform/desktop/desktop_color_scheme.h"
#include "platform/log/log.h"
#include "startup/app_root.h"

#include <QPointer>
#include <QQmlEngine>

namespace tembrel {

namespace {

QPointer<AppRoot> &preparedRoot()
{
    // A QPointer turns null by itself when the root is destroyed, so create() then takes its
    // failure path.
    static QPointer<AppRoot> root;
    return root;
}

} // namespace

void AppShell::prepare(AppRoot *root)
{
    preparedRoot() = root;
}

AppShell *AppShell::create(QQmlEngine *engine, QJSEngine *)
{
    AppRoot *root = preparedRoot();
    if (root == nullptr || engine == nullptr) {
        logLine(QStringLiteral("main"), QStringLiteral("the root component loaded before the application started"));
        return nullptr;
    }
    return new AppShell(*root, *engine);
}

AppShell::AppShell(AppRoot &root, QQmlEngine &engine)
    : m_desktop(processColorScheme(this)), m_root(new AppRootViewModel(root.container(), engine, *m_desktop, this))
{
    connect(&root, &AppRoot::textCopied, m_root, &AppRootViewModel::showCopiedNotice);
}

} // namespace tembrel
