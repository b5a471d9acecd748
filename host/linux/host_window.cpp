#include "host/linux/host_window.h"

#include "host/linux/product_icon.h"
#include "host/linux/title_bar_theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace tembrel::host {

HostWindow::HostWindow(DesktopColorScheme &colorScheme) : m_colorScheme(colorScheme)
{
    connect(&m_colorScheme, &DesktopColorScheme::changed, this, &HostWindow::applyTitleBarTheme);
}

HostWindow::~HostWindow()
{
    // Only this class's own step runs here: a subclass has dropped its part already.
    closeWindow();
}

bool HostWindow::openWindow(const QString &title, QPoint origin, QSize size)
{
    closeWindow();
    m_title = title;
    m_origin = origin;
    m_size = size;
    if (!onCreated() || m_window == nullptr) {
        closeWindow();
        return false;
    }
    return true;
}

void HostWindow::closeWindow()
{
    if (m_window)
        m_window->removeEventFilter(this);
    onDestroyed();
    m_window.clear();
}

void HostWindow::setChildView(QWindow *view)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = view;
    view->setTitle(m_title);
    view->setIcon(productIcon());
    view->resize(m_size);
    // The native window exists from here on, still unmapped, so its title bar properties are in place before
    // the window manager first sees it.
    view->create();
    // The origin is the frame's, as a window manager that places the window by its outer corner expects.
    view->setFramePosition(m_origin);
    applyTitleBarTheme();
    view->installEventFilter(this);
}

bool HostWindow::showMainWindow()
{
    if (m_window == nullptr)
        return false;
    m_window->showNormal();
    return true;
}

void HostWindow::applyTitleBarTheme()
{
    if (m_window)
        tembrel::host::applyTitleBarTheme(*m_window, m_colorScheme.scheme());
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Later, not here: whether the close was accepted shows after the window has handled it (an accepted close
    // destroys the native window), and the view must not be destroyed inside its own event.
    if (watched == m_window && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &HostWindow::onClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void HostWindow::onClosed()
{
    if (m_window == nullptr || m_window->handle() != nullptr)
        return; // refused by the application, or already dropped
    closeWindow();
    if (m_quitWhenClosed)
        QCoreApplication::quit();
}

} // namespace tembrel::host
