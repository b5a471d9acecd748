/*
 * Binds the send feature to the engine: an adapter forwards the calls that sends make to the
 * transfer service, discovery and the transfer preferences, and two providers build that adapter
 * and the job runner. The runner's provider reads the adapter's, so both share one backend within
 * a container. The adapter keeps no state beyond its three shared pointers.
 */
#include "features/send/send_providers.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/transfer_service_providers.h"
#include "core/services/discovery/service/discovery_service.h"
#include "core/services/transfer/service/transfer_preferences_notifier.h"
#include "core/services/transfer/service/transfer_service.h"
#include "core/widgets/notice_board.h"
#include "platform/providers/provider_container.h"

namespace tembrel {
namespace {

class EngineSendBackend : public SendBackend
{
public:
    EngineSendBackend(std::shared_ptr<TransferService> transfer, std::shared_ptr<DiscoveryService> discovery,
                      std::shared_ptr<TransferPreferencesNotifier> preferences)
        : m_transfer(std::move(transfer)), m_discovery(std::move(discovery)), m_preferences(std::move(preferences))
    {
    }

    QCoro::Task<TransferSendCompleted> sendFiles(QList<SendFile> files, DiscoveredDevice target, bool compressed,
                                                 int parallelLimit, std::optional<QString> pin,
                                                 PinPrompt onPin) override
    {
        // The list, target, PIN and prompt arrive by value and are moved on, so a long file list
        // is not copied again on the way.
        return m_transfer->sendFiles(std::move(files), std::move(target), compressed, parallelLimit, std::move(pin),
                                     std::move(onPin));
    }
    DiscoveredDevice resolveLatest(const DiscoveredDevice &peer) const override
    {
        return m_discovery->resolveLatest(peer);
    }
    TransferPreferences preferences() const override { return m_preferences->state(); }

private:
    std::shared_ptr<TransferService> m_transfer;
    std::shared_ptr<DiscoveryService> m_discovery;
    std::shared_ptr<TransferPreferencesNotifier> m_preferences;
};

} // namespace

const Provider<std::shared_ptr<SendBackend>> sendBackendProvider(
    [](const Ref &ref) -> std::shared_ptr<SendBackend> {
        // The preferences come as their notifier rather than as a value, which would freeze the
        // settings at the moment of building.
        return std::make_shared<EngineSendBackend>(ref.read(transferServiceProvider),
                                                   ref.read(discoveryServiceProvider),
                                                   ref.notifier(transferPreferencesProvider));
    },
    QStringLiteral("sendBackend"));

const Provider<std::shared_ptr<SendJobs>> sendJobsProvider(
    [](const Ref &ref) {
        // The temporary folder is left to its default, QDir::tempPath().
        return std::make_shared<SendJobs>(ref.read(sendBackendProvider), ref.read(noticeBoardProvider));
    },
    QStringLiteral("sendJobs"));

} // namespace tembrel
