#pragma once

#include "core/services/transfer/records/transfer_history_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <deque>

namespace tembrel {

class SettingsStore;

// The last inbound sessions that ended, whatever their outcome, kept across restarts in the settings store.
// A store that cannot be read or written leaves the in-memory history working. Event-loop thread only.
class ReceivedHistory
{
public:
    static constexpr int kMaxEntries = 10;
    static inline const QString kSettingsKey = QStringLiteral("tembrel.transfer.history");

    // `store` may be null (nothing is stored then); it must outlive the history.
    explicit ReceivedHistory(SettingsStore *store);

    // Adds an entry as the newest, dropping the oldest past the limit, and saves.
    void archive(TransferHistoryEntry entry);
    // Newest first.
    QList<TransferHistoryEntry> entries() const;
    void clear();

    // Reads the stored list once per history; later calls do nothing. Entries archived before it finishes stay
    // the newest, and unreadable stored entries are skipped.
    QCoro::Task<> load();
    bool isLoaded() const { return m_loaded; }

private:
    void readStored();
    void save();

    SettingsStore *m_store;
    std::deque<TransferHistoryEntry> m_queue; // oldest first
    bool m_loaded = false;
    // Archived before the load finished: the stored list is written only once it has been merged in.
    bool m_saveAfterLoad = false;
};

} // namespace tembrel
