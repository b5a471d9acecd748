/*
 * Builds the rows of the transfer queue from three sources: open receive sessions, sends tracked
 * here from their events, and the stored history. Events mostly just update records; recompute()
 * then rebuilds all rows from scratch and publishes them. It runs at once when a transfer starts,
 * ends or fails, shortly after a received file is done, and otherwise at each tick of the refresh
 * timer, which is how progress reaches the screen. Dispose cancels the timers and subscriptions,
 * after which recompute() does nothing.
 */
#include "core/engine/queue/queue_notifier.h"

#include "core/i18n/locale_settings.h"
#include "core/services/discovery/records/tem_device_type.h"
#include "core/services/transfer/records/transfer_file.h"
#include "core/utils/formatters.h"

#include <algorithm>

namespace tembrel {

namespace {

// The one entry a completed send keeps: every byte is there.
const QString kDoneKey = QStringLiteral("__done__");

double fraction(qint64 done, qint64 total)
{
    // An empty or unknown total counts as nothing done instead of being divided by. The clamp
    // below holds a count that overshoots: 150 of 100 gives 1.0.
    if (total <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

// The names a send is labelled by: each entry's display name, or its file name where that is blank.
QStringList outboundNames(const OutboundSession &record)
{
    if (record.displayNames.isEmpty())
        return record.fileNames;
    QStringList names = record.displayNames;
    // The lists may differ in length, so only positions present in both are filled in. Display
    // names "" and "Trip" with files "a.txt" and "b.jpg" give "a.txt" and "Trip".
    for (qsizetype i = 0; i < names.size() && i < record.fileNames.size(); ++i) {
        if (names[i].trimmed().isEmpty())
            names[i] = record.fileNames[i];
    }
    return names;
}

void setPeer(TransferRow &row, const QString &alias, const QString &fingerprint, TemDeviceType deviceType)
{
    row.peerAlias = aliasFor(alias, fingerprint);
    row.peerType = deviceType;
    row.peerFingerprint = fingerprint;
}

void setBytes(TransferRow &row, qint64 done, qint64 total)
{
    // Numbers and labels are set together from the same values, so a row cannot show a text that
    // disagrees with its count.
    row.doneBytes = done;
    row.totalBytes = total;
    row.doneLabel = formatBytes(done);
    row.totalLabel = formatBytes(total);
}

} // namespace

qint64 OutboundSession::sentBytes() const
{
    qint64 sum = 0;
    // Each entry is the running total of one file: 300 and 200 give 500. The sum saturates, so
    // huge counts cannot wrap into a negative one. A completed send has a single entry that holds
    // the full total.
    for (const qint64 sent : sentByFile)
        sum = addSaturating(sum, sent);
    return sum;
}

QueueNotifier::QueueNotifier(QueueSources sources, std::shared_ptr<RefreshIntervalNotifier> refreshInterval,
                             QueueClock clock)
    : StateNotifier<QueueState>(QueueState{}), m_sources(std::move(sources)),
      m_refreshInterval(std::move(refreshInterval)), m_clock(std::move(clock))
{
    // Started by hand with the present interval; the listener below then restarts it for each
    // later choice.
    startRefreshTimer(m_refreshInterval->state());

    m_refreshIntervalSub =
        m_refreshInterval->addListener([this](RefreshInterval interval) { startRefreshTimer(interval); });
    // Only the speed is noted and nothing is rebuilt: progress events come often, and the next
    // tick shows them. The received bytes are read from the session itself.
    m_inProgressSub = m_sources.progress.subscribe(this, [this](const TransferProgress &event) {
        m_inboundSpeedByFile[event.fileId].bytesPerSecond = event.bytesPerSecond;
    });
    // Many small files can finish in quick succession, so this event goes through the short delay,
    // while the end of a whole transfer rebuilds at once.
    m_inFileDoneSub = m_sources.fileCompleted.subscribe(this, [this](const FileCompleted &) { scheduleRecompute(); });
    m_inCompletedSub = m_sources.completed.subscribe(this, [this](const TransferCompleted &) { recompute(); });
    m_inFailedSub = m_sources.failed.subscribe(this, [this](const TransferFailed &) { recompute(); });
    m_incomingSub = m_sources.incoming.subscribe(this, [this](const TransferRequest &) { recompute(); });
    m_outStartedSub =
        m_sources.sendStarted.subscribe(this, [this](const TransferSendStarted &event) { onSendStarted(event); });
    m_outProgressSub =
        m_sources.sendProgress.subscribe(this, [this](const TransferSendProgress &event) { onSendProgress(event); });
    m_outCompletedSub =
        m_sources.sendCompleted.subscribe(this, [this](const TransferSendCompleted &event) { onSendCompleted(event); });
    m_outFailedSub =
        m_sources.sendFailed.subscribe(this, [this](const TransferSendFailed &event) { onSendFailed(event); });
}

QueueNotifier::~QueueNotifier()
{
    dispose();
}

void QueueNotifier::dispose()
{
    // The destructor calls this as well, so a second call has to be harmless.
    if (!m_mounted)
        return;
    m_refreshTimer.reset();
    m_refreshIntervalSub.cancel();
    m_inProgressSub.cancel();
    m_pendingRecompute.reset();
    m_inFileDoneSub.cancel();
    m_inCompletedSub.cancel();
    m_inFailedSub.cancel();
    m_incomingSub.cancel();
    m_outStartedSub.cancel();
    m_outProgressSub.cancel();
    m_outCompletedSub.cancel();
    m_outFailedSub.cancel();
    m_mounted = false;
}

void QueueNotifier::clearHistory()
{
    // The stored history belongs to its source and is cleared there; the finished sends exist only
    // in this object and are dropped below. Running sends stay, since their later events still
    // need their records.
    if (m_sources.clearHistory)
        m_sources.clearHistory();
    OrderedMap<OutboundSession> running;
    for (const auto &[sendId, record] : m_outbound) {
        if (!isFinished(record.status))
            running.insert(sendId, record);
    }
    m_outbound = std::move(running);
    recompute();
}

void QueueNotifier::startRefreshTimer(RefreshInterval interval)
{
    // The old timer is stopped before the new one starts. A plain assignment would start the new
    // one while the old still runs.
    m_refreshTimer.reset();
    m_refreshTimer = m_clock.startTimer(refreshIntervalPeriod(interval), true, [this] { recompute(); });
}

void QueueNotifier::scheduleRecompute()
{
    // A rebuild already pending will cover this file too. The wait is not extended, so a steady
    // run of finished files cannot put the rebuild off: ten files within one wait cause one
    // rebuild.
    if (m_pendingRecompute && m_pendingRecompute->isActive())
        return;
    m_pendingRecompute = m_clock.startTimer(kFileDoneCoalescing, false, [this] {
        if (m_mounted)
            recompute();
    });
}

void QueueNotifier::onSendStarted(const TransferSendStarted &event)
{
    // The file records start empty and fill up as progress arrives; until the first report the row
    // counts as awaiting acceptance.
    m_outbound.insert(event.sendId, OutboundSession{.target = event.target,
                                                    .finishedAt = std::nullopt,
                                                    .error = std::nullopt,
                                                    .fileNames = event.fileNames,
                                                    .displayNames = event.displayNames,
                                                    .fileRecs = {},
                                                    .totalBytes = event.totalBytes,
                                                    .sentByFile = {},
                                                    .status = RowStatus::sending,
                                                    .latestBps = std::nullopt});
    recompute();
}

void QueueNotifier::onSendProgress(const TransferSendProgress &event)
{
    // Progress for a send that is not tracked has no row to update and is ignored.
    OutboundSession *record = m_outbound.find(event.sendId);
    if (!record)
        return;
    // The event carries the file's running total, so it replaces the earlier value: reports of 100
    // and then 250 leave 250, not 350.
    record->sentByFile.insert(event.fileId, event.sentBytes);
    record->fileRecs.insert(event.fileId, FileRec{.path = listedPath(event.displayName, event.fileName),
                                                  .size = event.totalBytes,
                                                  .done = event.sentBytes,
                                                  .bytesPerSecond = shownSpeed(event.bytesPerSecond)});
    // No rebuild here: the refresh timer picks the new figures up at its next tick.
    record->latestBps = event.bytesPerSecond;
}

void QueueNotifier::onSendCompleted(const TransferSendCompleted &event)
{
    if (OutboundSession *record = m_outbound.find(event.sendId)) {
        // The last progress report may fall short of the file's size, so each known file is
        // brought to its full size and loses its speed.
        for (auto &[fileId, file] : record->fileRecs) {
            file.done = file.size;
            file.bytesPerSecond.reset();
        }
        record->status = RowStatus::completed;
        record->finishedAt = m_clock.now();
        // One entry with the whole total replaces the counts per file, so the sum is exact even if
        // reports were missing. With a total of 1000 and last reports of 400 and 550, the row
        // shows 1000 instead of 950.
        record->sentByFile = {{kDoneKey, record->totalBytes}};
    }
    recompute();
}

void QueueNotifier::onSendFailed(const TransferSendFailed &event)
{
    if (OutboundSession *record = m_outbound.find(event.sendId)) {
        // The bytes sent so far are left as they are, so the row keeps showing how far the send
        // got.
        record->status = RowStatus::failed;
        record->finishedAt = m_clock.now();
        record->error = event.message;
    }
    recompute();
}

void QueueNotifier::recompute()
{
    // Callbacks may still arrive after dispose(), and nothing may be published then.
    if (!m_mounted)
        return;
    QList<TransferRow> rows;
    // The order of these calls is the order of the list: receiving first, then sends, then
    // history. The inbound step also forgets outdated speeds, so it changes state while the other
    // two only read.
    appendInboundRows(rows);
    appendOutboundRows(rows);
    appendHistoryRows(rows);
    setState(QueueState{std::move(rows)});
}

// Looked up from the few reported speeds to the many files: hashing every file id of a large session at every
// tick would cost more than the rest of the rebuild. Keyed by the session's own entries, which live as long as
// this rebuild holds the session.
QHash<const IncomingFile *, double> QueueNotifier::unfinishedSpeeds(const ReceiveSession &session, quint64 rebuild)
{
    QHash<const IncomingFile *, double> speeds;
    for (auto it = m_inboundSpeedByFile.begin(); it != m_inboundSpeedByFile.end(); ++it) {
        const IncomingFile *file = session.files.find(it.key());
        // A file that is already complete is left out and not marked, so its last reported speed
        // is neither shown nor kept.
        if (file && file->received < file->file.size) {
            // The mark saves the entry from the clean-up at the end of the rebuild. One match in
            // any open session is enough.
            it->seenInRebuild = rebuild;
            speeds.insert(file, it->bytesPerSecond);
        }
    }
    return speeds;
}

void QueueNotifier::appendInboundRows(QList<TransferRow> &rows)
{
    // The copied list shares ownership of the sessions, which keeps them and the file entries used
    // as keys alive for the whole loop. A source that was not supplied counts as no sessions.
    const QList<std::shared_ptr<ReceiveSession>> sessions =
        m_sources.activeSessions ? m_sources.activeSessions() : QList<std::shared_ptr<ReceiveSession>>();
    // A new number for each rebuild makes old marks invalid without resetting them: in rebuild 7,
    // an entry still marked 6 matched no unfinished file and is removed.
    const quint64 rebuild = ++m_rebuilds;
    for (const auto &session : sessions) {
        QList<FileRec> records;
        records.reserve(session->files.size());
        QStringList paths;
        paths.reserve(session->files.size());
        qint64 total = 0;
        qint64 done = 0;
        double speed = 0;
        const QHash<const IncomingFile *, double> speeds = unfinishedSpeeds(*session, rebuild);
        for (const auto &entry : session->files) {
            // Has to stay a reference: its address is the key for the speed lookup below, and a
            // copy would have another address and find nothing.
            const IncomingFile &incoming = entry.second;
            FileRec record{.path = listedPath(incoming.file.relativePath, incoming.file.fileName),
                           .size = incoming.file.size,
                           .done = incoming.received,
                           .bytesPerSecond = std::nullopt};
            if (const auto it = speeds.constFind(&incoming); it != speeds.constEnd())
                record.bytesPerSecond = shownSpeed(*it);
            total = addSaturating(total, record.size);
            done = addSaturating(done, record.done);
            // The session's speed is the sum of what its files show; a file without a speed adds
            // nothing.
            speed += record.bytesPerSecond.value_or(0);
            paths.append(record.path);
            records.append(std::move(record));
        }
        TransferRow row;
        // The prefix keeps the sources apart, because inbound and history rows are both named by a
        // session id and could otherwise collide.
        row.id = QStringLiteral("in::") + session->sessionId;
        row.label = sessionLabel(paths, t());
        setPeer(row, session->info.alias, session->info.fingerprint, session->info.deviceType);
        row.status = RowStatus::receiving;
        row.direction = RowDirection::inbound;
        row.progress = fraction(done, total);
        setBytes(row, done, total);
        row.bytesPerSecond = shownSpeed(speed);
        row.fileCount = static_cast<int>(session->files.size());
        row.nodes = buildNodes(records);
        row.inboundSessionId = session->sessionId;
        rows.append(std::move(row));
    }
    // Only unfinished files of open sessions can show a speed; the others are forgotten.
    m_inboundSpeedByFile.removeIf([rebuild](const auto &entry) { return entry.value().seenInRebuild != rebuild; });
}

void QueueNotifier::appendOutboundRows(QList<TransferRow> &rows) const
{
    for (const auto &[sendId, record] : m_outbound) {
        TransferRow row;
        row.id = QStringLiteral("out::") + sendId;
        row.label = sessionLabel(outboundNames(record), t());
        setPeer(row, record.target.alias, record.target.fingerprint, record.target.deviceType);
        row.status = record.status;
        row.direction = RowDirection::outbound;
        const qint64 sent = record.sentBytes();
        // A completed send is set to full directly, because an empty one, with a total of 0 bytes,
        // would come out of the fraction as 0.0.
        row.progress = record.status == RowStatus::completed ? 1.0 : fraction(sent, record.totalBytes);
        setBytes(row, sent, record.totalBytes);
        row.bytesPerSecond = shownSpeed(record.latestBps);
        // Counted from the names given at the start, not from the file records, which hold only
        // files that have reported progress.
        row.fileCount = static_cast<int>(record.fileNames.size());
        QList<FileRec> files;
        files.reserve(record.fileRecs.size());
        for (const auto &[fileId, file] : record.fileRecs)
            files.append(file);
        row.nodes = buildNodes(files);
        row.finishedAt = record.finishedAt;
        row.error = record.error;
        row.outboundKey = sendId;
        // No file has reported progress yet, so nothing shows that the peer has accepted. The
        // first progress report ends this state at the next rebuild.
        row.awaitingAccept = record.status == RowStatus::sending && record.fileRecs.isEmpty();
        rows.append(std::move(row));
    }
}

void QueueNotifier::appendHistoryRows(QList<TransferRow> &rows) const
{
    // A history source that was not supplied gives no rows instead of calling an empty function,
    // which would throw.
    const QList<TransferHistoryEntry> history = m_sources.history ? m_sources.history() : QList<TransferHistoryEntry>();
    for (const TransferHistoryEntry &entry : history) {
        TransferRow row;
        row.id = QStringLiteral("hist::") + entry.sessionId;
        row.label = sessionLabel(entry.fileNames, t());
        // The stored wire name reads as an announcement's would.
        setPeer(row, entry.senderAlias, entry.senderFingerprint, TemDeviceTypeX::fromWire(entry.senderDeviceType));
        // Only success is told apart here; whatever other outcome an entry has is shown as failed.
        row.status = entry.outcome == TransferOutcome::completed ? RowStatus::completed : RowStatus::failed;
        row.direction = RowDirection::inbound;
        row.progress = 1.0;
        setBytes(row, entry.totalBytes, entry.totalBytes);
        row.fileCount = static_cast<int>(entry.fileNames.size());
        QList<FileRec> files;
        files.reserve(entry.fileNames.size());
        // Only the names are taken from the entry, so the files appear in the tree with zero sizes
        // and no speed; the row's byte count comes from the session total.
        for (const QString &name : entry.fileNames)
            files.append(FileRec{.path = name, .size = 0, .done = 0, .bytesPerSecond = std::nullopt});
        row.nodes = buildNodes(files);
        row.finishedAt = entry.finishedAt;
        row.error = entry.error;
        rows.append(std::move(row));
    }
}

} // namespace tembrel
