#pragma once

#include "core/routing/app_router.h"
#include "core/theme/app_theme.h"
#include "core/widgets/notice_board.h"
#include "platform/async/subscription.h"
#include "shell/page_stack_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QTranslator;

namespace tembrel {

class DesktopColorScheme;
class PageFactory;
class ProviderContainer;
class RootNavigation;
class RootTheme;

// The application root's view model. Making it is the root's first build: it reads the router (which brings
// the transfer service to life), then the language, the theme mode and the AMOLED switch, and follows each of
// them and the desktop's light or dark preference. It hands the root's notice layer the application's board, and
// puts Qt's own texts (its dialogs and controls) in the language shown.
class AppRootViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(tembrel::AppTheme::Variant themeVariant READ themeVariant NOTIFY themeVariantChanged)
    Q_PROPERTY(QString localeCode READ localeCode NOTIFY localeCodeChanged)
    Q_PROPERTY(tembrel::PageStackModel *stack READ stack CONSTANT)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(tembrel::NoticeBoard *notices READ notices CONSTANT)
    Q_PROPERTY(qreal snackBarBottomGap READ snackBarBottomGap NOTIFY currentPathChanged)

public:
    // Bottom margin of the snack bar inside the shell, so it stands above the tab bar.
    static constexpr qreal kSnackBarAboveTabs = 96;

    AppRootViewModel(ProviderContainer &container, QQmlEngine &engine, DesktopColorScheme &desktop,
                     QObject *parent = nullptr);
    ~AppRootViewModel() override;

    AppTheme::Variant themeVariant() const;
    QString localeCode() const { return m_localeCode; }
    PageStackModel *stack() const;
    QString currentPath() const { return m_router->currentPath(); }
    AppRouter &router() const { return *m_router; }
    NoticeBoard *notices() const { return m_notices.get(); }
    // Snack bars stand above the tab bar while a tab is shown.
    qreal snackBarBottomGap() const;

    // A text from a peer is on the clipboard: the snack bar shown goes, and "copied" takes its place. Nothing is
    // shown while no window draws the notices.
    void showCopiedNotice();

Q_SIGNALS:
    void themeVariantChanged();
    void localeCodeChanged();
    void currentPathChanged();

private:
    // Qt's own texts in the language with `code`: Debian's Qt translations, none for English.
    void useQtTexts(const QString &code);

    QQmlEngine &m_engine;
    std::unique_ptr<QTranslator> m_qtTexts;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<PageFactory> m_factory;
    RootNavigation *m_navigation;
    RootTheme *m_theme;
    std::shared_ptr<NoticeBoard> m_notices;
    QString m_localeCode;
    Subscription m_localeChanges;
};

} // namespace tembrel
