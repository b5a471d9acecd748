/*
 * Ties the root's properties to their sources and turns changes there into notify signals.
 * Construction reads the router and builds the page factory and the navigation on it, then takes
 * the current language and listens for later ones, and finally makes the theme. Questions about
 * pages and theme pass to those helpers, while the language code and the Qt translator are kept
 * here.
 */
#include "shell/app_root_view_model.h"

#include "core/i18n/locale_settings.h"
#include "core/routing/router_provider.h"
#include "core/services/preferences/display_preferences.h"
#include "core/widgets/notice_board.h"
#include "i18n/translations.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"
#include "shell/page_factory.h"
#include "shell/root_navigation.h"
#include "shell/root_theme.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>

namespace tembrel {

AppRootViewModel::AppRootViewModel(ProviderContainer &container, QQmlEngine &engine, DesktopColorScheme &desktop,
                                   QObject *parent)
    : QObject(parent), m_engine(engine), m_router(container.read(routerProvider)),
      m_factory(std::make_unique<PageFactory>(container, m_router, engine)),
      m_navigation(new RootNavigation(m_router, *m_factory, this)), m_notices(container.read(noticeBoardProvider))
{
    m_localeCode = languageCode(container.read(localeProvider));
    useQtTexts(m_localeCode);
    m_localeChanges = container.listen(localeProvider, [this](AppLocale locale) {
        const QString code = languageCode(locale);
        // std::exchange stores the new code and hands back the old one, so "es" following "es"
        // stops here, with no reload and no signal.
        if (code == std::exchange(m_localeCode, code))
            return;
        useQtTexts(code);
        Q_EMIT localeCodeChanged();
    });
    m_theme = new RootTheme(container, desktop, this);
    connect(m_theme, &RootTheme::variantChanged, this, &AppRootViewModel::themeVariantChanged);
    connect(m_router.get(), &AppRouter::changed, this, &AppRootViewModel::currentPathChanged);
}

// The navigation is a child of this object, and QObject deletes its children only after the
// members are gone, which would be too late here. Deleting it by hand also takes it off the child
// list, so it is not deleted twice.
AppRootViewModel::~AppRootViewModel()
{
    // The pages go before the factory that made them and the router they show.
    delete m_navigation;
}

void AppRootViewModel::useQtTexts(const QString &code)
{
    if (m_qtTexts) {
        QCoreApplication::removeTranslator(m_qtTexts.get());
        m_qtTexts.reset();
    }
    if (code != QLatin1String("en")) {
        auto translator = std::make_unique<QTranslator>();
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (translator->load(QLocale(code), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            m_qtTexts = std::move(translator);
        } else {
            logLine(QStringLiteral("main"), QStringLiteral("no Qt translations for %1 in %2").arg(code, folder));
        }
    }
    // Needed on every path, also when nothing was installed: going from "es" to "en" only removes
    // a translator, and the texts on screen change all the same.
    m_engine.retranslate();
}

AppTheme::Variant AppRootViewModel::themeVariant() const
{
    return m_theme->variant();
}

PageStackModel *AppRootViewModel::stack() const
{
    return m_navigation->stack();
}

qreal AppRootViewModel::snackBarBottomGap() const
{
    const RouterEntry &current = m_router->current();
    // An entry that matches no route counts as outside the shell: a tab gives 96, the send page or
    // an error page 16.
    return current.route != nullptr && current.route->inShell ? kSnackBarAboveTabs : 16;
}

void AppRootViewModel::showCopiedNotice()
{
    m_notices->showSnackBar(t().common.copied_to_clipboard);
}

} // namespace tembrel
