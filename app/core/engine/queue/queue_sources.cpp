/*
 * Gathers the service's event streams and three calls into its server in one value, so the queue
 * needs no direct link to the service. The streams are taken once, when the value is made, while
 * the calls look the service up each time they run.
 */
#include "core/engine/queue/queue_sources.h"

#include "core/services/transfer/service/transfer_service.h"

namespace tembrel {

QueueSources QueueSources::of(const std::shared_ptr<TransferService> &service)
{
    TransferHttpServer &server = service->server();
    TransferClient &client = service->client();
    // The callbacks capture this instead of the shared pointer, so stored sources do not prolong
    // the service's life.
    std::weak_ptr<TransferService> weak = service;
    return QueueSources{
        .progress = service->progress(),
        .fileCompleted = server.fileCompleted(),
        .completed = service->completed(),
        .failed = server.failed(),
        .incoming = service->incomingRequests(),
        .sendStarted = client.started(),
        .sendProgress = client.progress(),
        .sendCompleted = client.completed(),
        .sendFailed = client.failed(),
        .activeSessions =
            [weak] {
                // The local strong reference keeps the service alive until the list is returned.
                const auto service = weak.lock();
                return service ? service->server().activeSessions() : QList<std::shared_ptr<ReceiveSession>>();
            },
        .history =
            [weak] {
                const auto service = weak.lock();
                return service ? service->server().history() : QList<TransferHistoryEntry>();
            },
        .clearHistory =
            [weak] {
                if (const auto service = weak.lock())
                    service->server().clearHistory();
            },
    };
}

} // namespace tembrel
