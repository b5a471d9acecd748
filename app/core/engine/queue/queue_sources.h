#pragma once

#include "core/services/transfer/records/inbound_events.h"
#include "core/services/transfer/records/outbound_events.h"
#include "core/services/transfer/records/receive_session.h"
#include "core/services/transfer/records/transfer_history_entry.h"
#include "platform/async/broadcast_stream.h"

#include <QList>

#include <functional>
#include <memory>

namespace tembrel {

class TransferService;

// What the queue reads of the transfer engine: the receive server's event streams, open sessions and history,
// and the send client's event streams, all of the one transfer service. Tests give their own.
struct QueueSources
{
    EventStream<TransferProgress> progress;
    EventStream<FileCompleted> fileCompleted;
    EventStream<TransferCompleted> completed;
    EventStream<TransferFailed> failed;
    EventStream<TransferRequest> incoming;
    EventStream<TransferSendStarted> sendStarted;
    EventStream<TransferSendProgress> sendProgress;
    EventStream<TransferSendCompleted> sendCompleted;
    EventStream<TransferSendFailed> sendFailed;

    // Read at every rebuild, never kept: the open sessions in the server's order, the history newest first.
    std::function<QList<std::shared_ptr<ReceiveSession>>()> activeSessions;
    std::function<QList<TransferHistoryEntry>()> history;
    std::function<void()> clearHistory;

    // The service is held weakly: once the container has let it go, there is nothing left to show.
    static QueueSources of(const std::shared_ptr<TransferService> &service);
};

} // namespace tembrel
