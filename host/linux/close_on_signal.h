#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class QSocketNotifier;

namespace tembrel::host {

// Closes the main window when the session asks the program to end (SIGTERM, SIGINT, SIGHUP), so the program
// ends the way a closed window ends it: the view and the engine are destroyed and the exit code is 0. The
// signal handler only writes a byte to a socket; the window is closed on the event loop.
class CloseOnSignal : public QObject
{
    Q_OBJECT

public:
    CloseOnSignal();
    ~CloseOnSignal() override;

    void setWindow(QWindow *window) { m_window = window; }

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
    QPointer<QWindow> m_window;
};

} // namespace tembrel::host
