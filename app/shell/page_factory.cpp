/*
 * Turns router entries and QML addresses into visual items, and puts an error view wherever that
 * fails. An entry leads to its line in the screen table, its maker gives the view model, and
 * instantiate() creates the item from a cached component. Failures come back as a message with an
 * optional stack, which the callers pass to createErrorView(). That one uses instantiate()
 * directly, so a broken error view ends in an empty item instead of calling itself again.
 */
#include "shell/page_factory.h"

#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "shell/screen_table.h"
#include "shell/shell_view_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("shell");
const QString kShellModule = QStringLiteral("qrc:/qt/qml/Tembrel/Shell/");

QString describe(const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &error : errors)
        lines.append(error.toString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString errorReport(const QString &message, const std::optional<QString> &stack)
{
    // Only an absent stack becomes "(no stack)"; one that is present but empty is shown as it is.
    return t().common.error_widget_title + QStringLiteral("\n\nMensaje:\n") + message + QStringLiteral("\n\nStack:\n") +
           stack.value_or(QStringLiteral("(no stack)"));
}

PageFactory::PageFactory(ProviderContainer &container, std::shared_ptr<AppRouter> router, QQmlEngine &engine)
    : m_container(container), m_router(std::move(router)), m_engine(engine)
{
}

PageFactory::~PageFactory()
{
    qDeleteAll(m_components);
}

QQuickItem *PageFactory::createPage(const RouterEntry &entry)
{
    if (entry.route == nullptr)
        return createErrorView(entry.error, std::nullopt);
    const Screen *screen = findScreen(entry.route->path);
    if (screen == nullptr || screen->page.isEmpty())
        return createErrorView(QStringLiteral("no page for %1").arg(entry.route->path), std::nullopt);
    // A screen without a maker, such as the splash, is created with no `viewModel` property at
    // all.
    if (!screen->makeViewModel)
        return createPage(screen->page);
    std::unique_ptr<PageViewModel> viewModel;
    // Whatever a maker throws, of any type, ends here as text, so one failing screen does not
    // interrupt the navigation that asked for it.
    try {
        viewModel = screen->makeViewModel(PageContext{&m_container, m_router, entry.location, entry.key});
    } catch (...) {
        const QString message = errorText(std::current_exception());
        logLine(kArea, QStringLiteral("%1: %2").arg(entry.route->path, message));
        return createErrorView(message, std::nullopt);
    }
    return createWithViewModel(screen->page, std::move(viewModel));
}

QQuickItem *PageFactory::createShell(std::shared_ptr<AppRouter> router)
{
    return createWithViewModel(QUrl(kShellModule + QStringLiteral("ShellScaffold.qml")),
                               std::make_unique<ShellViewModel>(std::move(router)));
}

QQuickItem *PageFactory::createWithViewModel(const QUrl &url, std::unique_ptr<QObject> viewModel)
{
    // The plain pointer goes to QML while the unique_ptr still owns the view model. If no item
    // comes out, the view model is deleted on return; only a finished item takes it over as its
    // child.
    QObject *model = viewModel.get();
    const Made made = instantiate(url, {{QStringLiteral("viewModel"), QVariant::fromValue(model)}});
    if (made.item == nullptr)
        return createErrorView(made.message, made.stack);
    viewModel.release()->setParent(made.item); // the view model goes with its page
    return made.item;
}

QQuickItem *PageFactory::createPage(const QUrl &url, const QVariantMap &properties)
{
    const Made made = instantiate(url, properties);
    return made.item != nullptr ? made.item : createErrorView(made.message, made.stack);
}

QQuickItem *PageFactory::createErrorView(const QString &message, const std::optional<QString> &stack)
{
    const Made made = instantiate(QUrl(kShellModule + QStringLiteral("ErrorView.qml")),
                                  {{QStringLiteral("report"), errorReport(message, stack)}});
    if (made.item != nullptr)
        return made.item;
    // Our own error view failing leaves nothing better to show than an empty page.
    auto *empty = new QQuickItem;
    QQmlEngine::setObjectOwnership(empty, QQmlEngine::CppOwnership);
    return empty;
}

PageFactory::Made PageFactory::instantiate(const QUrl &url, const QVariantMap &properties)
{
    QQmlComponent *page = component(url);
    // The properties are set during creation, not after it, because a QML component with a
    // required property must get its value then.
    QObject *object = page->isReady() ? page->createWithInitialProperties(properties) : nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item != nullptr) {
        // Without this the JavaScript engine could take a parentless item for its own and collect
        // it while the page stack still points to it.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        return {item, {}, {}};
    }
    // The component may have made an object that is not a visual item; nobody else would delete
    // it. Deleting null does nothing.
    delete object;
    Made failed;
    // With component errors, the first one becomes the message and all of them the stack, one per
    // line. Otherwise the message names the address and the stack stays absent, so the log line
    // falls back to the message.
    if (page->isError()) {
        failed.message = page->errors().value(0).description();
        failed.stack = describe(page->errors());
    } else {
        failed.message = QStringLiteral("%1 made no visual item").arg(url.toString());
    }
    logLine(kArea, QStringLiteral("%1: %2").arg(url.toString(), failed.stack.value_or(failed.message)));
    return failed;
}

QQmlComponent *PageFactory::component(const QUrl &url)
{
    // operator[] inserts a null pointer for a new address, and the reference lets the new
    // component be stored in that same slot. A component with errors stays cached too, so asking
    // again reports the same errors.
    QQmlComponent *&cached = m_components[url];
    if (cached == nullptr)
        cached = new QQmlComponent(&m_engine, url, QQmlComponent::PreferSynchronous);
    return cached;
}

} // namespace tembrel
