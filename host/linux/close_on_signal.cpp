/*
 * Turns termination signals into ordinary work on Qt's event loop. The handler writes one byte to
 * a socket pair whose other end a QSocketNotifier watches, and onSignal reads it and closes the
 * window or quits. The pair is shared by the whole process, so only one CloseOnSignal may exist at
 * a time.
 */
#include "host/linux/close_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tembrel::host {

namespace {

int signalSockets[2] = {-1, -1};
constexpr int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

CloseOnSignal::CloseOnSignal()
{
    // On failure no handler is installed, and the null m_notifier tells the destructor that there
    // is nothing to undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CloseOnSignal::onSignal);
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kHandledSignals)
        ::sigaction(signal, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal()
{
    if (m_notifier == nullptr)
        return;
    // The default actions return before the sockets close, so no later signal makes the handler
    // write to a closed descriptor.
    for (const int signal : kHandledSignals)
        std::signal(signal, SIG_DFL);
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void CloseOnSignal::onSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
    // A window that never showed still closes; without one there is nothing to tear down but the loop.
    if (m_window && m_window->isVisible())
        m_window->close();
    else
        QCoreApplication::quit();
}

} // namespace tembrel::host
