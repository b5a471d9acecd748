#include "shell/app_root_view_model.h"

#include "core/i18n/locale_settings.h"
#include "core/routing/router_provider.h"
#include "core/services/preferences/display_preferences.h"
#include "core/widgets/snack_bar_notice.h"
#include "i18n/translations.h"
#include "platform/providers/provider_container.h"
#include "shell/page_factory.h"
#include "shell/root_navigation.h"
#include "shell/root_theme.h"

namespace tembrel {

AppRootViewModel::AppRootViewModel(ProviderContainer &container, QQmlEngine &engine, DesktopColorScheme &desktop,
                                   QObject *parent)
    : QObject(parent), _router(container.read(routerProvider)),
      _factory(std::make_unique<PageFactory>(container, _router, engine)),
      _navigation(new RootNavigation(_router, *_factory, this)), _snackBar(new SnackBarNotice(this))
{
    _factory->setSnackBarHandler([this](const QString &text) { showSnackBar(text); });
    _localeCode = languageCode(container.read(localeProvider));
    _localeChanges = container.listen(localeProvider, [this](AppLocale locale) {
        const QString code = languageCode(locale);
        if (code != std::exchange(_localeCode, code))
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

ThemeObject::Variant AppRootViewModel::themeVariant() const
{
    return _theme->variant();
}

PageStackModel *AppRootViewModel::stack() const
{
    return _navigation->stack();
}

void AppRootViewModel::setMessenger(QQuickItem *messenger)
{
    if (messenger == _messenger)
        return;
    _messenger = messenger;
    Q_EMIT messengerChanged();
}

void AppRootViewModel::showCopiedNotice()
{
    showSnackBar(t().common.copied_to_clipboard);
}

void AppRootViewModel::showSnackBar(const QString &text)
{
    if (!_messenger)
        return;
    const RouterEntry &current = _router->current();
    const bool aboveTabs = current.route != nullptr && current.route->inShell;
    _snackBar->show(_messenger, text, aboveTabs ? kSnackBarAboveTabs : 16);
}

} // namespace tembrel
