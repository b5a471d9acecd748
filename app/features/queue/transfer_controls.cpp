/*
 * Passes the queue's pause, resume and cancel calls on to the transfer service, for sends and
 * receives alike. Each call locks the weak pointer anew: changes go through with(), while the two
 * state reads lock for themselves because they must return a value even without a service.
 */
#include "features/queue/transfer_controls.h"

#include "core/engine/transfer_service_providers.h"
#include "core/services/transfer/service/transfer_service.h"
#include "platform/async/guard.h"
#include "platform/providers/provider_container.h"

namespace tembrel {

namespace {

class ServiceControls final : public TransferControls
{
public:
    explicit ServiceControls(std::weak_ptr<TransferService> service) : m_service(std::move(service)) {}

    ControlState outboundState(const QString &sendId) const override
    {
        // The locked pointer keeps the service alive until this call returns. Without a service
        // the answer is a default ControlState: neither cancelled nor paused.
        const auto service = m_service.lock();
        if (!service)
            return {};
        const SendControlState state = service->outboundControlState(sendId);
        return {.cancelled = state.cancelled, .paused = state.paused};
    }
    void pauseOutbound(const QString &sendId) override
    {
        with([&](TransferService &s) { s.pauseOutbound(sendId); });
    }
    void resumeOutbound(const QString &sendId) override
    {
        with([&](TransferService &s) { s.resumeOutbound(sendId); });
    }
    void cancelOutbound(const QString &sendId) override
    {
        with([&](TransferService &s) { s.cancelOutbound(sendId); });
    }

    ControlState inboundState(const QString &sessionId) const override
    {
        const auto service = m_service.lock();
        if (!service)
            return {};
        // The pause flag of a receive is kept by the service's server, not by the service itself
        // as for sends.
        return {.cancelled = false, .paused = service->server().controlState(sessionId).paused};
    }
    void pauseInbound(const QString &sessionId) override
    {
        with([&](TransferService &s) { s.pauseInbound(sessionId); });
    }
    void resumeInbound(const QString &sessionId) override
    {
        with([&](TransferService &s) { s.resumeInbound(sessionId); });
    }
    void cancelInbound(const QString &sessionId) override
    {
        // Cancelling a receive is asynchronous, so the task is handed to spawn() and not waited
        // for.
        with([&](TransferService &s) { spawn(QStringLiteral("queue"), s.cancelInbound(sessionId)); });
    }

private:
    // Runs the action before returning, which is why the callers' lambdas may capture their ids by
    // reference.
    template <typename F> void with(F &&action) const
    {
        if (const auto service = m_service.lock())
            action(*service);
    }

    std::weak_ptr<TransferService> m_service;
};

} // namespace

std::shared_ptr<TransferControls> TransferControls::of(const std::shared_ptr<TransferService> &service)
{
    return std::make_shared<ServiceControls>(service);
}

const Provider<std::shared_ptr<TransferControls>>
    transferControlsProvider([](const Ref &ref) { return TransferControls::of(ref.read(transferServiceProvider)); },
                             QStringLiteral("transferControls"));

} // namespace tembrel
