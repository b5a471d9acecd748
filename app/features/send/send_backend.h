#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/records/outbound_events.h"
#include "core/services/transfer/send/file_collector.h"
#include "core/services/transfer/send/transfer_client.h"
#include "core/services/transfer/service/transfer_preferences.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace tembrel {

// What a send needs of the engine: the transfer service's sendFiles, discovery's latest entry of a peer and the
// transfer preferences of the moment.
class SendBackend
{
public:
    virtual ~SendBackend() = default;
    virtual QCoro::Task<TransferSendCompleted> sendFiles(QList<SendFile> files, DiscoveredDevice target,
                                                         bool compressed, int parallelLimit, std::optional<QString> pin,
                                                         PinPrompt onPin) = 0;
    virtual DiscoveredDevice resolveLatest(const DiscoveredDevice &peer) const = 0;
    virtual TransferPreferences preferences() const = 0;
};

} // namespace tembrel
