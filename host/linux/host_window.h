#pragma once

#include "platform/desktop/desktop_color_scheme.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QWindow;

namespace tembrel::host {

// The host's top-level window on this platform. It opens hidden at an origin and a size in logical pixels (Qt
// applies the screen's scale; nothing here multiplies again), carries the product's title and icon, keeps its
// title bar in the desktop's light or dark look, and can end the event loop when it is closed.
//
// Qt's view is a native window of its own, so the view handed over with setChildView() is the top-level window
// here: it takes the geometry, title, icon and title bar theme, and its closing is this window's destruction.
class HostWindow : public QObject
{
    Q_OBJECT

public:
    explicit HostWindow(DesktopColorScheme &colorScheme);
    ~HostWindow() override;

    // Runs onCreated(), which must hand over the window with setChildView(). False when it fails or hands over
    // none; the window is then never shown.
    bool openWindow(const QString &title, QPoint origin, QSize size);
    // Drops the window: onDestroyed() runs, and what it leaves of the window is destroyed.
    void closeWindow();
    // When set, the window's closing ends the event loop.
    void setQuitWhenClosed(bool quit) { m_quitWhenClosed = quit; }
    bool showMainWindow();
    // The area the view fills, in logical pixels (the window manager adds its frame around it).
    QRect clientArea() const { return QRect(QPoint(0, 0), m_size); }
    QWindow *window() const { return m_window; }

protected:
    virtual bool onCreated() { return true; }
    virtual void onDestroyed() {}
    void setChildView(QWindow *view);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void applyTitleBarTheme();
    void onClosed();

    bool m_quitWhenClosed = false;
    QString m_title;
    QPoint m_origin;
    QSize m_size;
    QPointer<QWindow> m_window;
    DesktopColorScheme &m_colorScheme;
};

} // namespace tembrel::host
