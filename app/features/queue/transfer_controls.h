#pragma once

#include "platform/providers/providers.h"

#include <QString>

#include <memory>

namespace tembrel {

class TransferService;

// Whether a running transfer is cancelled or paused, as its controls show it.
struct ControlState
{
    bool cancelled = false;
    bool paused = false;

    friend bool operator==(const ControlState &, const ControlState &) = default;
};

// The pause, resume and cancel controls of both directions: sends by their local send id, receives by their
// session id. Ids the engine no longer knows change nothing. Tests give their own.
class TransferControls
{
public:
    virtual ~TransferControls() = default;

    virtual ControlState outboundState(const QString &sendId) const = 0;
    virtual void pauseOutbound(const QString &sendId) = 0;
    virtual void resumeOutbound(const QString &sendId) = 0;
    virtual void cancelOutbound(const QString &sendId) = 0;

    // `cancelled` is always false: a cancelled receive is gone from the server.
    virtual ControlState inboundState(const QString &sessionId) const = 0;
    virtual void pauseInbound(const QString &sessionId) = 0;
    virtual void resumeInbound(const QString &sessionId) = 0;
    // Starts the cancel and returns; it finishes on its own.
    virtual void cancelInbound(const QString &sessionId) = 0;

    // The controls of the transfer service, held weakly: once the container has let it go they do nothing.
    static std::shared_ptr<TransferControls> of(const std::shared_ptr<TransferService> &service);
};

extern const Provider<std::shared_ptr<TransferControls>> transferControlsProvider;

} // namespace tembrel
