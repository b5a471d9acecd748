/*
 * Keeps a bounded queue of ended sessions, oldest first both in memory and in the stored string
 * list, each entry stored as one JSON text. A change to the queue takes effect in memory at once
 * and then rewrites the whole stored list. Until load() has run, a save only sets a flag, so the
 * stored list is not overwritten before it has been merged in; load() then does the postponed
 * save.
 */
#include "core/services/transfer/receive/received_history.h"

#include "platform/async/guard.h"
#include "platform/json/json.h"
#include "platform/settings/settings_store.h"

namespace tembrel {
namespace {

// A failed write keeps the history in memory; nothing is reported.
QCoro::Task<> storeQuietly(QCoro::Task<> write)
{
    try {
        co_await std::move(write);
    } catch (...) {
    }
}

} // namespace

ReceivedHistory::ReceivedHistory(SettingsStore *store) : m_store(store)
{
}

void ReceivedHistory::archive(TransferHistoryEntry entry)
{
    // Room is made before the push, so the queue never ends up longer than kMaxEntries.
    while (m_queue.size() >= size_t(kMaxEntries))
        m_queue.pop_front();
    m_queue.push_back(std::move(entry));
    save();
}

QList<TransferHistoryEntry> ReceivedHistory::entries() const
{
    return QList<TransferHistoryEntry>(m_queue.rbegin(), m_queue.rend());
}

void ReceivedHistory::clear()
{
    m_queue.clear();
    save();
}

QCoro::Task<> ReceivedHistory::load()
{
    if (m_loaded)
        co_return;
    // Set before the save below, which would otherwise only postpone itself again.
    m_loaded = true;
    readStored();
    if (std::exchange(m_saveAfterLoad, false))
        save();
    co_return;
}

void ReceivedHistory::readStored()
{
    if (!m_store)
        return;
    std::optional<QStringList> stored;
    try {
        stored = m_store->getStringList(kSettingsKey);
    } catch (...) {
        return;
    }
    if (!stored)
        return;
    // Goes from the newest stored entry to the oldest and puts each in front, which keeps the
    // order and leaves entries archived before the load at the back as the newest. With 3 of
    // those, at most the 7 newest readable stored entries fit.
    for (auto it = stored->crbegin(); it != stored->crend() && m_queue.size() < size_t(kMaxEntries); ++it) {
        const std::optional<Json> object = json::parse(it->toUtf8());
        if (!object || !object->is_object())
            continue;
        try {
            m_queue.push_front(TransferHistoryEntry::fromJson(*object));
        } catch (const std::exception &) {
            // A damaged entry is skipped; the others still load.
        }
    }
}

void ReceivedHistory::save()
{
    if (!m_store)
        return;
    if (!m_loaded) {
        m_saveAfterLoad = true;
        return;
    }
    QStringList texts;
    texts.reserve(qsizetype(m_queue.size()));
    for (const TransferHistoryEntry &entry : m_queue)
        texts.append(QString::fromUtf8(json::dumpBytes(entry.toJson())));
    spawn(QStringLiteral("transfer"), storeQuietly(m_store->setStringList(kSettingsKey, texts)));
}

} // namespace tembrel
