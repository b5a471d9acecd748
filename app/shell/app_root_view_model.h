#pragma once

#include "core/routing/app_router.h"
#include "core/theme/theme_singletons.h"
#include "platform/async/subscription.h"
#include "shell/page_stack_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;

namespace tembrel {

class DesktopColorScheme;
class PageFactory;
class ProviderContainer;
class RootNavigation;
class RootTheme;
class SnackBarNotice;

// The application root's view model. Making it is the root's first build: it reads the router (which brings
// the transfer service to life), then the language, the theme mode and the AMOLED switch, and follows each of
// them and the desktop's light or dark preference. It also owns the snack bar the root shows its notices in.
class AppRootViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(tembrel::ThemeObject::Variant themeVariant READ themeVariant NOTIFY themeVariantChanged)
    Q_PROPERTY(QString localeCode READ localeCode NOTIFY localeCodeChanged)
    Q_PROPERTY(tembrel::PageStackModel *stack READ stack CONSTANT)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QQuickItem *messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)

public:
    // Bottom margin of the snack bar inside the shell, so it stands above the tab bar.
    static constexpr qreal kSnackBarAboveTabs = 96;

    AppRootViewModel(ProviderContainer &container, QQmlEngine &engine, DesktopColorScheme &desktop,
                     QObject *parent = nullptr);
    ~AppRootViewModel() override;

    ThemeObject::Variant themeVariant() const;
    QString localeCode() const { return _localeCode; }
    PageStackModel *stack() const;
    QString currentPath() const { return _router->currentPath(); }
    AppRouter &router() const { return *_router; }
    // Where snack bars are shown; null until the root view is there.
    QQuickItem *messenger() const { return _messenger; }
    void setMessenger(QQuickItem *messenger);

    // A text from a peer is on the clipboard: the snack bar shown goes, and "copied" takes its place. Nothing is
    // shown while there is no messenger.
    void showCopiedNotice();
    // Shows a notice in the snack bar, above the tab bar while a tab is shown; nothing without a messenger.
    void showSnackBar(const QString &text);
    SnackBarNotice &snackBar() const { return *_snackBar; }

Q_SIGNALS:
    void themeVariantChanged();
    void localeCodeChanged();
    void currentPathChanged();
    void messengerChanged();

private:
    std::shared_ptr<AppRouter> _router;
    std::unique_ptr<PageFactory> _factory;
    RootNavigation *_navigation;
    RootTheme *_theme;
    SnackBarNotice *_snackBar;
    QString _localeCode;
    Subscription _localeChanges;
    QPointer<QQuickItem> _messenger;
};

} // namespace tembrel
