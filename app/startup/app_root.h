#pragma once

#include "core/engine/engine_setup.h"
#include "core/routing/routes.h"
#include "platform/async/subscription.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace tembrel {

class ProviderContainer;

// What the application does around its screens for the whole run: holds the one provider container, made with the
// engine's setup and the places the router knows (the shell's routes); right after
// the first build runs the application's start (startApplication), and puts the texts the transfer service receives
// from peers on the system clipboard (telling textCopied); tells discovery when the application becomes
// active again; and stops every service before the application quits. The host gives the application no shutdown
// call, so the stop runs when the application is about to quit: it drives the event loop until the container is
// disposed, at most kShutdownLimit. Needs a QGuiApplication; event-loop thread only.
class AppRoot : public QObject
{
    Q_OBJECT

public:
    // Longer than the send client's own close wait, so running sends end before the limit.
    static constexpr std::chrono::seconds kShutdownLimit{10};

    AppRoot(EngineSetup setup, std::vector<RouteEntry> routes, QObject *parent = nullptr);
    ~AppRoot() override;

    ProviderContainer &container() const { return *m_container; }

Q_SIGNALS:
    // A text received from a peer has just been put on the clipboard.
    void textCopied();

private:
    void startUp();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void shutDown();

    std::unique_ptr<ProviderContainer> m_container;
    Subscription m_clipboard;
    bool m_wasActive = false;
};

} // namespace tembrel
