#pragma once

#include "core/engine/engine_setup.h"
#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/records/inbound_events.h"
#include "platform/async/broadcast_stream.h"
#include "platform/async/completer.h"
#include "platform/desktop/desktop_color_scheme.h"
#include "platform/providers/provider_container.h"
#include "shell/app_root_view_model.h"
#include "startup/app_root.h"

#include <QCoroTask>
#include <QQuickView>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tembrel::test {

// The application root in a window of its own, over a container of the test's: a real settings file, the
// process's text tables, a fake desktop, and a stream of incoming transfers in place of the transfer service.
// Over a real engine instead, the container is the one of the application's own root, started as it starts.
class ShellHarness
{
public:
    // How the onboarding flag starts: absent, stored as complete, or still loading for the harness's whole life.
    enum class Start { fresh, complete, loading };

    // The screens see `peers` as the devices discovery lists; `extra` overrides more providers (the queue's
    // sources, say).
    explicit ShellHarness(Start start, QSize size = QSize(420, 760), QList<DiscoveredDevice> peers = {},
                          std::vector<ProviderOverride> extra = {});
    // Over the application's root made with `engine`, its settings file and all; askConsent and incoming() are
    // then of no use: requests come from the engine's own server.
    ShellHarness(Start start, EngineSetup engine, QSize size = QSize(420, 760));
    ~ShellHarness();

    ProviderContainer &container() { return *m_container; }
    AppRootViewModel &root() { return *m_root; }
    AppRouter &router() { return m_root->router(); }
    QQuickView &view() { return m_view; }
    FakeDesktopColorScheme &desktop() { return m_desktop; }
    BroadcastStream<TransferRequest> &incoming() { return m_incoming; }

    // A peer asks to send `files` files as `alias`: the request waits in the consent queue for an answer.
    void askConsent(const QString &sessionId, const QString &alias, int files);

    // Every path the router has been at, from the first.
    const QStringList &pathsSeen() const { return m_pathsSeen; }
    // Waits until the router is at `path`, no stack view is moving pages and the theme's colours have arrived.
    bool settleAt(const QString &path);
    // The colours shown are those of the current theme: no theme change is under way.
    bool themeSettled() const;
    // Items of the window with the object name, visible ones only.
    QList<QQuickItem *> visibleItems(const QString &objectName) const;
    QQuickItem *visibleItem(const QString &objectName) const;
    void click(QQuickItem *item);
    // Saves the window as build/test/artifacts/<area>/<name>.png.
    void screenshot(const QString &name, const QString &area = QStringLiteral("shell"));

private:
    // The process's text tables in Spanish, and the onboarding flag as `start` has it.
    std::vector<ProviderOverride> commonOverrides(Start start);
    void build(Start start, QSize size);

    QTemporaryDir m_home;
    Completer<bool> m_flagNeverLoads;
    BroadcastStream<TransferRequest> m_incoming;
    FakeDesktopColorScheme m_desktop;
    std::unique_ptr<ProviderContainer> m_ownContainer;
    std::unique_ptr<AppRoot> m_app;
    ProviderContainer *m_container = nullptr;
    QQuickView m_view;
    AppRootViewModel *m_root = nullptr;
    QStringList m_pathsSeen;
    std::vector<QCoro::Task<bool>> m_answers;
};

} // namespace tembrel::test
