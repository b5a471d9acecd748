#pragma once

#include "core/engine/queue/queue_clock.h"
#include "core/engine/queue/queue_row_parts.h"
#include "core/engine/queue/queue_sources.h"
#include "core/engine/queue/transfer_row.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/transfer/records/ordered_map.h"
#include "core/services/transfer/records/sender_info.h"
#include "platform/async/subscription.h"
#include "platform/providers/state_notifier.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tembrel {

// The rows of the queue in model order: inbound sessions, outbound sends, then history. Every rebuild
// publishes a new state, also when nothing changed.
struct QueueState
{
    QList<TransferRow> rows;
};

// What the queue remembers of one send of this device; kept in memory until the finished sends are cleared.
struct OutboundSession
{
    SenderInfo target;
    std::optional<Timestamp> finishedAt;
    std::optional<QString> error;
    QStringList fileNames;
    QStringList displayNames;
    OrderedMap<FileRec> fileRecs; // by file id, in the order the files first reported progress
    qint64 totalBytes = 0;
    QHash<QString, qint64> sentByFile;
    RowStatus status = RowStatus::sending;
    std::optional<double> latestBps;

    qint64 sentBytes() const;
};

// Turns the transfer engine's events into rows. Structural events (a new, completed or failed session or send)
// rebuild at once; completed files are coalesced into one rebuild within kFileDoneCoalescing; byte counts and
// speeds show at the next refresh tick, whose period follows the refresh interval preference. Events of one
// burst arrive in one turn and are each applied. Event-loop thread only.
class QueueNotifier : public StateNotifier<QueueState>
{
public:
    static constexpr std::chrono::milliseconds kFileDoneCoalescing{150};

    // Starts the refresh timer and the subscriptions; the rows stay empty until the first event or tick.
    QueueNotifier(QueueSources sources, std::shared_ptr<RefreshIntervalNotifier> refreshInterval,
                  QueueClock clock = {});
    ~QueueNotifier() override;

    // Clears the server's history and forgets every finished send; running rows stay.
    void clearHistory();

    // Stops the refresh timer, the pending rebuild and every subscription; nothing rebuilds afterwards. Calling it
    // again does nothing.
    void dispose();

private:
    void startRefreshTimer(RefreshInterval interval);
    void scheduleRecompute();
    void recompute();
    void onSendStarted(const TransferSendStarted &event);
    void onSendProgress(const TransferSendProgress &event);
    void onSendCompleted(const TransferSendCompleted &event);
    void onSendFailed(const TransferSendFailed &event);
    void appendInboundRows(QList<TransferRow> &rows);
    QHash<const IncomingFile *, double> unfinishedSpeeds(const ReceiveSession &session, quint64 rebuild);
    void appendOutboundRows(QList<TransferRow> &rows) const;
    void appendHistoryRows(QList<TransferRow> &rows) const;

    QueueSources m_sources;
    std::shared_ptr<RefreshIntervalNotifier> m_refreshInterval;
    QueueClock m_clock;
    bool m_mounted = true;

    Subscription m_refreshIntervalSub;
    Subscription m_inProgressSub;
    Subscription m_inFileDoneSub;
    Subscription m_inCompletedSub;
    Subscription m_inFailedSub;
    Subscription m_incomingSub;
    Subscription m_outStartedSub;
    Subscription m_outProgressSub;
    Subscription m_outCompletedSub;
    Subscription m_outFailedSub;

    std::unique_ptr<QueueTimer> m_refreshTimer;
    std::unique_ptr<QueueTimer> m_pendingRecompute;

    // The latest speed of each inbound file, and the rebuild that last found its file unfinished in an open session.
    struct InboundSpeed
    {
        double bytesPerSecond = 0;
        quint64 seenInRebuild = 0;
    };
    QHash<QString, InboundSpeed> m_inboundSpeedByFile;
    quint64 m_rebuilds = 0;
    OrderedMap<OutboundSession> m_outbound;
};

} // namespace tembrel
