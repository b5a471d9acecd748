#include "host/linux/host_window.h"

#include "host/linux/product_icon.h"
#include "host/linux/title_bar_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace tembrel::host {

HostWindow::HostWindow(DesktopColorScheme &colorScheme) : _colorScheme(colorScheme)
{
    connect(&_colorScheme, &DesktopColorScheme::changed, this, &HostWindow::applyTitleBarTheme);
}

HostWindow::~HostWindow()
{
    // Only this class's own step runs here: a subclass has dropped its part already.
    closeWindow();
}

bool HostWindow::openWindow(const QString &title, QPoint origin, QSize size)
{
    closeWindow();
    _title = title;
    _origin = origin;
    _size = size;
    if (!onCreated() || _window == nullptr) {
        closeWindow();
        return false;
    }
    return true;
}

void HostWindow::closeWindow()
{
    if (_window)
        _window->removeEventFilter(this);
    onDestroyed();
    _window.clear();
}

void HostWindow::setChildView(QWindow *view)
{
    if (_window)
        _window->removeEventFilter(this);
    _window = view;
    view->setTitle(_title);
    view->setIcon(productIcon());
    view->resize(_size);
    // The native window exists from here on, still unmapped, so its title bar properties are in place before
    // the window manager first sees it.
    view->create();
    // The origin is the frame's, as a window manager that places the window by its outer corner expects.
    view->setFramePosition(_origin);
    applyTitleBarTheme();
    view->installEventFilter(this);
}

bool HostWindow::showMainWindow()
{
    if (_window == nullptr)
        return false;
    _window->showNormal();
    return true;
}

void HostWindow::applyTitleBarTheme()
{
    if (_window)
        tembrel::host::applyTitleBarTheme(*_window, _colorScheme.scheme());
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Later, not here: whether the close was accepted shows after the window has handled it (an accepted close
    // destroys the native window), and the view must not be destroyed inside its own event.
    if (watched == _window && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &HostWindow::onClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void HostWindow::onClosed()
{
    if (_window == nullptr || _window->handle() != nullptr)
        return; // refused by the application, or already dropped
    closeWindow();
    if (_quitWhenClosed)
        QCoreApplication::quit();
}

} // namespace tembrel::host
