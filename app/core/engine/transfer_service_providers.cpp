#include "core/engine/transfer_service_providers.h"

#include "core/engine/discovery_providers.h"
#include "core/services/discovery/settings/auto_accept_notifier.h"
#include "core/services/discovery/settings/local_device_info_notifier.h"
#include "core/services/discovery/settings/trusted_devices_notifier.h"
#include "core/services/transfer/receive/receive_consent_notifier.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/services/transfer/web/web_receiver_routes.h"
#include "core/utils/store_providers.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/log/log.h"
#include "platform/providers/provider_container.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <optional>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("transfer");

// Consent off accepts everything that passed the PIN and space checks; a trusted sender is accepted while
// auto-accept is on; everyone else waits for the user.
QCoro::Task<bool> decideConsent(std::shared_ptr<TransferPreferencesNotifier> preferences,
                                std::shared_ptr<AutoAcceptNotifier> autoAccept,
                                std::shared_ptr<TrustedDevicesNotifier> trusted,
                                std::shared_ptr<ReceiveConsentNotifier> consent,
                                std::shared_ptr<ReceiveSession> session)
{
    if (!preferences->state().requireConsent)
        co_return true;
    if (autoAccept->state() && trusted->isTrusted(session->info.fingerprint))
        co_return true;
    co_return co_await consent->request(std::move(session));
}

void applyPreferences(TransferHttpServer &server, const TransferPreferences &preferences)
{
    server.setActivePin(preferences.activePin());
    server.setPinRequiredButUnknown(preferences.pinRequiredButUnknown());
    server.setWebReceiverEnabled(preferences.webReceiverEnabled);
}

// Switches HTTPS, logging a failure under the caller's own words.
QCoro::Task<> switchHttps(std::shared_ptr<TransferService> service, bool useHttps, QString failureLine)
{
    try {
        co_await service->setUseHttps(useHttps);
    } catch (...) {
        logLine(kArea, failureLine + errorText(std::current_exception()));
    }
}

// The transfer service's link to discovery. Discovery lists the peers that register with the receive server, so
// it is built after the transfer service: the link reads it the first time the service needs it (an HTTPS switch
// or a TLS renewal) and keeps it. Once the transfer service's provider is being taken down nothing more is read:
// the service may outlive it, the reference may not.
class EngineDiscoveryLink final : public DiscoveryLink
{
public:
    explicit EngineDiscoveryLink(Ref ref) : m_ref(std::move(ref)) {}

    void detach() { m_ref.reset(); }

    std::optional<QString> localIp() const override
    {
        const std::shared_ptr<DiscoveryService> service = discovery();
        return service ? service->localIp() : std::nullopt;
    }

    void setUseHttps(bool useHttps) override
    {
        if (const std::shared_ptr<DiscoveryService> service = discovery())
            service->setUseHttps(useHttps);
    }

private:
    std::shared_ptr<DiscoveryService> discovery() const
    {
        if (!m_discovery && m_ref && m_ref->isCurrent())
            m_discovery = m_ref->read(discoveryServiceProvider);
        return m_discovery;
    }

    std::optional<Ref> m_ref;
    mutable std::shared_ptr<DiscoveryService> m_discovery;
};

} // namespace

const Provider<quint16> transferServerPortProvider([](const Ref &) { return TransferService::kTransferPort; },
                                                   QStringLiteral("transferServerPort"));

const Provider<QHostAddress>
    transferServerAddressProvider([](const Ref &) { return QHostAddress(QHostAddress::AnyIPv4); },
                                  QStringLiteral("transferServerAddress"));

const Provider<QString> transferReceiveDirProvider([](const Ref &) { return TransferService::defaultDestinationDir(); },
                                                   QStringLiteral("transferReceiveDir"));

const Provider<QString> appAssetsDirProvider(
    [](const Ref &) { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets")); },
    QStringLiteral("appAssetsDir"));

const Provider<std::shared_ptr<TlsIdentity>> tlsIdentityProvider(
    [](const Ref &ref) {
        std::shared_ptr<SettingsStore> settings = ref.read(settingsStoreProvider);
        std::shared_ptr<SecretStore> secrets = ref.read(secretStoreProvider);
        // The identity holds the stores by reference; its deleter keeps them alive as long as it lives.
        return std::shared_ptr<TlsIdentity>(new TlsIdentity(*settings, *secrets),
                                            [settings, secrets](TlsIdentity *identity) { delete identity; });
    },
    QStringLiteral("tlsIdentity"));

const Provider<std::shared_ptr<TransferService>> transferServiceProvider(
    [](const Ref &ref) {
        // 1. Where to receive, and on which address and port.
        const QString receiveDir = ref.read(transferReceiveDirProvider);
        const quint16 port = ref.watch(transferServerPortProvider);

        // 2. Server, client, service.
        std::shared_ptr<SettingsStore> settings = ref.read(settingsStoreProvider);
        auto server = std::make_unique<TransferHttpServer>(receiveDir, port, settings.get());
        server->setBindAddress(ref.read(transferServerAddressProvider));
        installWebReceiverRoutes(*server, WebReceiverConfig{.assetsDir = ref.read(appAssetsDirProvider)});
        auto client = std::make_unique<TransferClient>();
        auto discovery = std::make_shared<EngineDiscoveryLink>(ref);
        ref.onDispose([discovery] { discovery->detach(); });
        auto service = std::make_shared<TransferService>(std::move(server), std::move(client),
                                                         ref.read(tlsIdentityProvider), settings, discovery);
        std::weak_ptr<TransferService> weakService = service;

        // 3. The consent decision.
        const auto preferences = ref.notifier(transferPreferencesProvider);
        service->server().setConsentHandler(
            [preferences, autoAccept = ref.notifier(autoAcceptTrustedProvider),
             trusted = ref.notifier(trustedDevicesProvider),
             consent = ref.notifier(receiveConsentProvider)](std::shared_ptr<ReceiveSession> session) {
                return decideConsent(preferences, autoAccept, trusted, consent, std::move(session));
            });

        // 4. The PIN and the web receiver as they are now (the stored settings, the PIN unknown until the secret
        // store answers). A stored "require PIN" holds the first listen until the secret store answers, for a few
        // seconds at most: past that the server refuses what needs the PIN until the PIN is known.
        applyPreferences(service->server(), preferences->state());
        service->setServingGate([preferences] { return preferences->whenReadyToServe(); });

        // 5. Every later record reaches the server; a change of HTTPS restarts it.
        ref.listen(transferPreferencesProvider, [ref, weakService](const std::optional<TransferPreferences> &previous,
                                                                   const TransferPreferences &next) {
            const auto service = weakService.lock();
            if (!service || !ref.isCurrent())
                return;
            applyPreferences(service->server(), next);
            if (previous && previous->useHttps != next.useHttps)
                spawn(kArea, switchHttps(service, next.useHttps, QStringLiteral("HTTPS toggle failed: ")));
        });

        // 6. An identity that is already there starts the server now.
        const AsyncValue<LocalDeviceInfo> identity = ref.read(localDeviceInfoProvider);
        if (identity.hasValue() && !identity.isLoading())
            spawn(kArea, startServerSafely(service, identity.value()));

        // 7. The start-up HTTPS check, once this build is done.
        QMetaObject::invokeMethod(
            service.get(),
            guarded(kArea,
                    [ref, weakService] {
                        const auto service = weakService.lock();
                        if (!service || !ref.isCurrent() || !ref.read(transferPreferencesProvider).useHttps)
                            return;
                        spawn(kArea, switchHttps(service, true, QStringLiteral("startup HTTPS switch failed: ")));
                    }),
            Qt::QueuedConnection);

        // 8. The first loaded identity starts the server; later ones renew what peers see.
        ref.listen(localDeviceInfoProvider, [weakService](const std::optional<AsyncValue<LocalDeviceInfo>> &previous,
                                                          const AsyncValue<LocalDeviceInfo> &next) {
            const auto service = weakService.lock();
            if (!service || !next.hasValue() || next.isLoading())
                return;
            if (previous && previous->hasValue())
                service->updateLocalInfo(next.value());
            else
                spawn(kArea, startServerSafely(service, next.value()));
        });

        // 9. The container stops it.
        ref.onDisposeAsync([service] { return service->stop(); });
        return service;
    },
    QStringLiteral("transferService"));

const StreamProvider<TransferCompleted>
    transferCompletedProvider([](const Ref &ref) { return ref.watch(transferServiceProvider)->completed(); },
                              QStringLiteral("transferCompleted"));

const StreamProvider<TransferProgress>
    transferProgressProvider([](const Ref &ref) { return ref.watch(transferServiceProvider)->progress(); },
                             QStringLiteral("transferProgress"));

const StreamProvider<TransferRequest> incomingTransferProvider(
    [](const Ref &ref) {
        ref.watch(localDeviceInfoProvider);
        return ref.watch(transferServiceProvider)->incomingRequests();
    },
    QStringLiteral("incomingTransfer"));

} // namespace tembrel
