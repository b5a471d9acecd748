// The engine's Windows view interface, exported by the application library (see app/app_entry.h).
#include "app/app_entry.h"
#include "host/engine/win32/app_view.h"

#include <QStringList>

#include <memory>
#include <type_traits>

// The handle the host holds for a view. It owns the AppView, so deleting the handle in destroyView
// destroys the view with it.
struct TembrelView
{
    std::unique_ptr<tembrel::host::AppView> view;
};

namespace {

using tembrel::host::AppView;

// Decodes the texts as UTF-8, keeping their order; with a count of 0 the array is never read and
// the list is empty.
QStringList texts(int count, const char *const *values)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::fromUtf8(values[i]));
    return list;
}

int startEngine()
{
    return tembrel::host::startQtEngine() ? 1 : 0;
}

// The host pointer must not be null, as it is dereferenced here. A null result means
// AppView::create gave no view, so there is no handle to destroy.
TembrelView *createView(void *parent, int width, int height, const char *rootComponent, const TembrelViewHost *host)
{
    std::unique_ptr<AppView> view =
        AppView::create(static_cast<HWND>(parent), width, height, QString::fromUtf8(rootComponent), *host);
    return view ? new TembrelView{std::move(view)} : nullptr;
}

void resizeView(TembrelView *view, int width, int height)
{
    view->view->resize(width, height);
}

void redrawView(TembrelView *view)
{
    view->view->redraw();
}

void reloadFonts(TembrelView *view)
{
    view->view->reloadFonts();
}

void registerPlugin(TembrelView *view, const char *plugin)
{
    view->view->registerPlugin(QString::fromUtf8(plugin));
}

void pluginEvent(TembrelView *view, const char *plugin, const char *name, int count, const char *const *values)
{
    view->view->deliverPluginEvent(QString::fromUtf8(plugin), name, texts(count, values));
}

void destroyView(TembrelView *view)
{
    delete view;
}

void stopEngine()
{
    tembrel::host::stopQtEngine();
}

} // namespace

extern "C" TEMBREL_APP_EXPORT const TembrelViewInterface *tembrel_app_view()
{
    // Filled by position, so the order must match the interface's members: redrawView, reloadFonts
    // and destroyView share one signature, and swapping them would still compile. Being static,
    // the table outlives the call that returns its address.
    static const TembrelViewInterface engineView{
        &startEngine,    &createView,  &resizeView,  &redrawView, &reloadFonts,
        &registerPlugin, &pluginEvent, &destroyView, &stopEngine,
    };
    return &engineView;
}

static_assert(std::is_same_v<decltype(&tembrel_app_view), TembrelAppView>);
