#pragma once

#include "core/routing/page_view_model.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <span>

namespace tembrel {

// One screen of the application: the path of its route, its page in its feature's QML module, and how its view
// model is made from the page's context. The page gets the view model as its required property `viewModel`.
struct Screen
{
    QString path;
    QUrl page;
    std::function<std::unique_ptr<PageViewModel>(PageContext)> makeViewModel;
};

// Every screen, one entry per route that shows one: a new screen is its feature folder and its line here.
std::span<const Screen> screenTable();
// The screen of a route's path, or null for the places the shell draws itself ("/loading", "/").
const Screen *findScreen(const QString &path);

} // namespace tembrel
