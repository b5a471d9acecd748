#pragma once

#include "core/routing/page_view_model.h"
#include "core/routing/routes.h"
#include "i18n/translations.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tembrel {

// How a screen's view model is made from its page's context.
using ViewModelMaker = std::function<std::unique_ptr<PageViewModel>(PageContext)>;

// How one of the shell's tabs looks in the tab bar: its icon (a name of the widgets' Icons) and its label.
struct ShellTab
{
    QString icon;
    QString (*label)(const Translations &) = nullptr;
};

// One place of the application: its route (path, in the shell or not, transition), its page, and how the page's view
// model is made. The page gets the view model as its required property `viewModel`; a page without a maker (the
// splash) gets none, and "/", which always redirects, has no page. A route that comes in as a tab is one of the
// shell's tabs, in table order, drawn as `tab` says.
struct Screen
{
    RouteEntry route;
    QUrl page;
    ViewModelMaker makeViewModel;
    ShellTab tab;
};

// Every place in the order the routes are declared: a new screen is its feature folder and its line here.
std::span<const Screen> screenTable();
// The screen of a route's path, or null when none has it.
const Screen *findScreen(const QString &path);
// The router's routes, as the table declares them.
std::vector<RouteEntry> shellRoutes();
// The shell's tabs in their order, as the tab bar draws them.
std::vector<ShellTab> shellTabs();

} // namespace tembrel
