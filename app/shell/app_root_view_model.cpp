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
    : QObject(parent), _engine(engine), _router(container.read(routerProvider)),
      _factory(std::make_unique<PageFactory>(container, _router, engine)),
      _navigation(new RootNavigation(_router, *_factory, this)), _notices(container.read(noticeBoardProvider))
{
    _localeCode = languageCode(container.read(localeProvider));
    useQtTexts(_localeCode);
    _localeChanges = container.listen(localeProvider, [this](AppLocale locale) {
        const QString code = languageCode(locale);
        if (code == std::exchange(_localeCode, code))
            return;
        useQtTexts(code);
        Q_EMIT localeCodeChanged();
    });
    _theme = new RootTheme(container, desktop, this);
    connect(_theme, &RootTheme::variantChanged, this, &AppRootViewModel::themeVariantChanged);
    connect(_router.get(), &AppRouter::changed, this, &AppRootViewModel::currentPathChanged);
}

AppRootViewModel::~AppRootViewModel()
{
    // The pages go before the factory that made them and the router they show.
    delete _navigation;
}

void AppRootViewModel::useQtTexts(const QString &code)
{
    if (_qtTexts) {
        QCoreApplication::removeTranslator(_qtTexts.get());
        _qtTexts.reset();
    }
    if (code != QLatin1String("en")) {
        auto translator = std::make_unique<QTranslator>();
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (translator->load(QLocale(code), QStringLiteral("qt"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            _qtTexts = std::move(translator);
        } else {
            logLine(QStringLiteral("main"), QStringLiteral("no Qt translations for %1 in %2").arg(code, folder));
        }
    }
    _engine.retranslate();
}

ThemeObject::Variant AppRootViewModel::themeVariant() const
{
    return _theme->variant();
}

PageStackModel *AppRootViewModel::stack() const
{
    return _navigation->stack();
}

qreal AppRootViewModel::snackBarBottomGap() const
{
    const RouterEntry &current = _router->current();
    return current.route != nullptr && current.route->inShell ? kSnackBarAboveTabs : 16;
}

void AppRootViewModel::showCopiedNotice()
{
    _notices->showSnackBar(t().common.copied_to_clipboard);
}

} // namespace tembrel
