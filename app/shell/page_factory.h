#pragma once

#include "core/routing/page_view_model.h"

#include <QHash>
#include <QList>
#include <QQmlError>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

namespace tembrel {

struct RouterEntry;

// The report the error view shows: the title, then the message and the stack, "(no stack)" when there is none.
QString errorReport(const QString &message, const std::optional<QString> &stack);

// Makes the page of a router entry: the view model of its screen (its line in the screen table) from the
// provider container, then its page component with the view model as the required property `viewModel`; the view
// model goes with its page. A page that cannot be made (its view model throws, its component has errors or
// creates nothing) is replaced by the error view with the report, and so is an entry that matches no route. Tests make
// pages the same way with their own container. Event-loop thread only.
class PageFactory
{
public:
    PageFactory(ProviderContainer &container, std::shared_ptr<AppRouter> router, QQmlEngine &engine);
    ~PageFactory();
    PageFactory(const PageFactory &) = delete;
    PageFactory &operator=(const PageFactory &) = delete;

    QQuickItem *createPage(const RouterEntry &entry);
    // The shell page with its own view model; its tabs are shown through that view model.
    QQuickItem *createShell(std::shared_ptr<AppRouter> router);
    // The page of a QML file with the given initial properties.
    QQuickItem *createPage(const QUrl &url, const QVariantMap &properties = {});
    QQuickItem *createErrorView(const QString &message, const std::optional<QString> &stack);

private:
    struct Made
    {
        QQuickItem *item = nullptr; // null when it failed, with the message and the errors' locations
        QString message;
        std::optional<QString> stack;
    };
    Made instantiate(const QUrl &url, const QVariantMap &properties);
    QQuickItem *createWithViewModel(const QUrl &url, std::unique_ptr<QObject> viewModel);
    QQmlComponent *component(const QUrl &url);

    ProviderContainer &m_container;
    std::shared_ptr<AppRouter> m_router;
    QQmlEngine &m_engine;
    QHash<QUrl, QQmlComponent *> m_components; // owned, deleted with the factory
};

} // namespace tembrel
