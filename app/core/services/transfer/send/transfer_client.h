#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/records/outbound_events.h"
#include "core/services/transfer/records/sender_info.h"
#include "core/services/transfer/send/file_collector.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "platform/async/broadcast_stream.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

// Whether a peer's info route answers: address, port, protocol ("http" or "https").
using ReachabilityCheck = std::function<QCoro::Task<bool>(QString ip, int port, QString protocol)>;
// What a PIN callback answers: the PIN, or none when the user gave up; `prompted` is false when the answer was kept
// from an earlier prompt and the user was not asked this time, which spends none of a send's prompts.
struct PinAnswer
{
    std::optional<QString> pin;
    bool prompted = true;
};
// Asks the user for the receiver's PIN; `wrongPin` when a PIN was sent and refused.
using PinPrompt = std::function<QCoro::Task<PinAnswer>(bool wrongPin)>;

struct TransferClientOptions
{
    SendClientTimings timings;
    // None: discovery's isReachable.
    ReachabilityCheck isReachable;
};

struct SendControlState
{
    bool cancelled = false;
    bool paused = false;

    friend bool operator==(const SendControlState &, const SendControlState &) = default;
};

// The sending side of the transfer protocol: announces a send list to a peer (with PIN prompts), uploads the files
// in parallel with resume, retries and a stall watchdog, and publishes the outbound events. Every send can be
// paused, resumed and cancelled by its local send id. Event-loop thread only; after close() only the streams may
// still be read.
class TransferClient
{
public:
    explicit TransferClient(TransferClientOptions options = {});
    // Ends every running send as cancelled, without notifying the peers and without waiting.
    ~TransferClient();
    TransferClient(const TransferClient &) = delete;
    TransferClient &operator=(const TransferClient &) = delete;

    // Sends the list to the target. Completes with the send's completed event; fails with a StateError whose
    // message is the user-facing text ("cancelled" for a cancelled send), a PinRequiredException, or the error
    // that ended it. `parallelLimit` is raised to 1.
    QCoro::Task<TransferSendCompleted> sendFiles(QList<SendFile> files, DiscoveredDevice target, bool compressed,
                                                 int parallelLimit, std::optional<QString> pin, PinPrompt onPin,
                                                 SenderInfo self);

    // Controls of a running send; an unknown id does nothing.
    void pause(const QString &sendId);
    void resume(const QString &sendId);
    void cancel(const QString &sendId);
    // (false, false) for an unknown id: before the send started and after it ended.
    SendControlState controlState(const QString &sendId) const;

    // Cancels every send (no notification to the peers), waits for them at most the close wait (3 s), then closes
    // the HTTP client and the streams.
    QCoro::Task<> close();

    // The most that one send of this client has held at once in its upload buffers (file pieces and request
    // buffers) and its small files read ahead, by the send's own accounting; at most kSendBufferBudgetBytes and
    // kSendReadAheadBytes.
    qint64 peakSendBufferBytes() const;

    EventStream<TransferSendStarted> started() const;
    EventStream<TransferSendProgress> progress() const;
    EventStream<TransferSendCompleted> completed() const;
    EventStream<TransferSendFailed> failed() const;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace tembrel
