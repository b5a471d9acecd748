#pragma once

#include "core/engine/discovery_providers.h"
#include "core/engine/peer_directory.h"
#include "core/routing/app_router.h"
#include "core/services/discovery/service/peer_avatars_notifier.h"
#include "core/utils/store_providers.h"
#include "features/send/send_providers.h"
#include "features/send/send_view_model.h"
#include "platform/providers/provider_container.h"
#include "platform/settings/settings_store.h"
#include "tests/app/native_channels/fake_native_channels.h"
#include "tests/app/send/fake_send_backend.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace tembrel::test {

// The peers discovery shows, set by the test.
class FakePeers : public StateNotifier<QList<DiscoveredDevice>>
{
public:
    FakePeers() : StateNotifier({}) {}
    void show(QList<DiscoveredDevice> peers) { setState(std::move(peers)); }
};
inline const StateNotifierProvider<FakePeers>
    fakePeersProvider([](const Ref &) { return std::make_shared<FakePeers>(); }, QStringLiteral("fakePeers"));

// Peer pictures as they arrive, set by the test.
class FakeAvatars : public PeerAvatarsNotifier
{
public:
    void arrive(const QString &fingerprint, const QByteArray &bytes)
    {
        QHash<QString, QByteArray> next = state();
        next.insert(fingerprint, bytes);
        setState(std::move(next));
    }
};

inline DiscoveredDevice fakePeer(const QString &alias, const QString &ip, const QString &fingerprint = {})
{
    DiscoveredDevice device;
    device.alias = alias;
    device.ip = ip;
    device.fingerprint = fingerprint.isEmpty() ? QStringLiteral("fp-") + ip : fingerprint;
    device.port = 54317;
    device.protocol = QStringLiteral("http");
    return device;
}

// Runs the loop until `done` holds, at most a few seconds.
template <typename F> bool waitFor(F done)
{
    for (int i = 0; i < 500 && !done(); ++i)
        spin(std::chrono::milliseconds(10));
    return done();
}

// A container with a real settings file, fake peers, a fake transfer service and notices the test reads; the
// send screen's view models are made over it as the page factory makes them.
class SendScreenFixture
{
public:
    // With `realFeedback` notices and PIN prompts are also drawn in the window (by the page test), as the
    // application shows them.
    explicit SendScreenFixture(bool realFeedback = false)
        : realFeedback(realFeedback), container(overrides()),
          feedback(std::make_unique<NoticeRecorder>(container.read(noticeBoardProvider)))
    {
        // With `stayOnSend` the move to the queue leads back to the send screen, which stays on the stack.
        router = std::make_shared<AppRouter>(
            std::vector<RouteEntry>(),
            [this](const QString &path) -> std::optional<QString> {
                if (stayOnSend && path == QStringLiteral("/queue"))
                    return router->current().location.text();
                return std::nullopt;
            },
            QStringLiteral("/send"));
    }
    ~SendScreenFixture() { runTask(container.dispose()); }

    // The context of a page at `location`, which the router now shows.
    PageContext context(const QString &location)
    {
        router->go(location);
        return PageContext{&container, router, Location::parse(location), router->current().key};
    }
    std::unique_ptr<SendViewModel> screen(const QString &location = QStringLiteral("/send"))
    {
        auto model = std::make_unique<SendViewModel>(context(location));
        model->useChannels(&channels.engine);
        return model;
    }
    std::vector<ProviderOverride> overrides()
    {
        std::vector<ProviderOverride> list{
            settingsStoreProvider.overrideWithValue(
                std::make_shared<SettingsStore>(home.filePath(QStringLiteral("settings.json")))),
            discoveredDevicesProvider.overrideWith([](const Ref &ref) { return ref.watch(fakePeersProvider); }),
            sendBackendProvider.overrideWithValue(backend),
            peerAvatarsProvider.overrideWith([](const Ref &) { return std::make_shared<FakeAvatars>(); }),
        };
        return list;
    }
    // Discovery shows `peers`; the screens read them from the peer directory, which follows a turn later.
    void showPeers(const QList<DiscoveredDevice> &peers)
    {
        container.notifier(fakePeersProvider)->show(peers);
        const std::shared_ptr<PeerDirectory> directory = container.notifier(peerDirectoryProvider);
        waitFor([&] { return directory->devices() == peers; });
    }
    void avatarArrives(const QString &fingerprint, const QByteArray &bytes)
    {
        std::static_pointer_cast<FakeAvatars>(container.notifier(peerAvatarsProvider))->arrive(fingerprint, bytes);
    }

    QTemporaryDir home;
    bool realFeedback;
    bool stayOnSend = false;
    std::shared_ptr<FakeSendBackend> backend = std::make_shared<FakeSendBackend>();
    ProviderContainer container;
    std::unique_ptr<NoticeRecorder> feedback;
    std::shared_ptr<AppRouter> router;
    FakeEngine channels;
};

} // namespace tembrel::test
