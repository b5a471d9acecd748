#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/send/transfer_client.h"
#include "core/widgets/notice_board.h"
#include "platform/async/completer.h"

#include <memory>
#include <optional>

namespace tembrel {

// The PIN answers of one send screen and the sends it started: at most one prompt is open (the text dialog at the
// root of the window, so it outlives the screen), and every peer that asks while it is open gets its answer. A typed
// PIN is kept (only when not empty) and answers the first demand of each later peer at once, until a prompt is
// cancelled or left empty; no PIN is ever sent to a peer before it asked for one.
class PinBroker : public std::enable_shared_from_this<PinBroker>
{
public:
    explicit PinBroker(std::shared_ptr<NoticeBoard> notices) : m_notices(std::move(notices)) {}

    // The send client's PIN callback for one peer.
    PinPrompt promptFor(const DiscoveredDevice &peer);

    const std::optional<QString> &cachedPin() const { return m_cached; }
    // The prompt for the peer of that name; `refused` when the PIN sent last was wrong.
    static TextQuestion pinQuestion(const QString &peerName, bool refused);

private:
    static QCoro::Task<PinAnswer> obtain(std::shared_ptr<PinBroker> self, QString peerName, bool refused);

    std::shared_ptr<NoticeBoard> m_notices;
    std::optional<QString> m_cached;
    std::shared_ptr<Completer<std::optional<QString>>> m_open; // the prompt being shown
};

} // namespace tembrel
