#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/send/transfer_client.h"
#include "features/send/send_feedback.h"
#include "platform/async/completer.h"

#include <memory>
#include <optional>

namespace tembrel {

// The PIN answers of one send screen and the sends it started: at most one prompt is open, and every peer that
// asks while it is open gets its answer. A typed PIN is kept (only when not empty) and answers the first demand of
// each later peer at once, until a prompt is cancelled or left empty; no PIN is ever sent to a peer before it asked
// for one.
class PinBroker : public std::enable_shared_from_this<PinBroker>
{
public:
    explicit PinBroker(std::shared_ptr<SendFeedback> feedback) : _feedback(std::move(feedback)) {}

    // The send client's PIN callback for one peer.
    PinPrompt promptFor(const DiscoveredDevice &peer);

    const std::optional<QString> &cachedPin() const { return _cached; }

private:
    static QCoro::Task<std::optional<QString>> obtain(std::shared_ptr<PinBroker> self, QString peerName, bool refused);

    std::shared_ptr<SendFeedback> _feedback;
    std::optional<QString> _cached;
    std::shared_ptr<Completer<std::optional<QString>>> _open; // the prompt being shown
};

} // namespace tembrel
