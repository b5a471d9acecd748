/*
 * Passes the place under one key of an upload table from request to request. Building a slot puts
 * the new request in the table and stops the old one; waitForPrevious() then holds the new handler
 * until the old slot's destructor has fired `done`, and lostSlotBody() words the refusal for
 * whichever request lost.
 */
#include "core/services/transfer/receive/upload_slot.h"

#include "core/services/transfer/receive/first_of.h"
#include "core/services/transfer/receive/server_replies.h"
#include "platform/async/sleep.h"

#include <stop_token>

namespace tembrel {

std::vector<std::shared_ptr<ActiveUpload>> UploadTable::takeWithPrefix(const QString &prefix)
{
    std::vector<std::shared_ptr<ActiveUpload>> taken;
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        if (it.key().startsWith(prefix)) {
            taken.push_back(it.value());
            it = m_uploads.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

UploadSlot::UploadSlot(std::shared_ptr<UploadTable> table, QString key, HttpResponse response)
    : m_table(std::move(table)), m_key(std::move(key)), m_upload(std::make_shared<ActiveUpload>(std::move(response)))
{
    // Read before the insert, which replaces the entry; a free key gives null here and nothing is
    // superseded.
    m_previous = m_table->m_uploads.value(m_key);
    m_table->m_uploads.insert(m_key, m_upload);
    if (m_previous) {
        m_previous->supersede();
        replies::cutRequest(m_previous->response, 409, replies::errorBody(QStringLiteral("superseded")));
    }
}

UploadSlot::~UploadSlot()
{
    // The table entry goes first, so a request released by `done` never finds this one still in
    // the table.
    leave();
    m_upload->done.complete();
}

void UploadSlot::leave()
{
    // A newer request may hold the key by now, so only an entry that is this very upload is
    // erased; a repeated call does nothing.
    if (const auto it = m_table->m_uploads.constFind(m_key);
        it != m_table->m_uploads.constEnd() && it.value() == m_upload)
        m_table->m_uploads.erase(it);
}

QCoro::Task<> UploadSlot::waitForPrevious(std::chrono::milliseconds limit)
{
    if (!m_previous)
        co_return;
    const std::shared_ptr<ActiveUpload> previous = m_previous;
    // The timer ends with the wait, so no sleeper outlives a prompt hand-over.
    std::stop_source endTimer;
    QCoro::Task<> waiting = firstOf(previous->done.future(), sleepQuietly(limit, endTimer.get_token()));
    co_await std::move(waiting);
    endTimer.request_stop();
    // Either future may have ended the wait, so `done` itself decides.
    if (!previous->done.isCompleted())
        throw UploadAbort{UploadAbortKind::uploadInProgress};
}

std::optional<Json> lostSlotBody(const UploadFailure &failure, const UploadSlot &slot)
{
    if (failure.is(UploadAbortKind::superseded) || slot.superseded())
        return replies::errorBody(QStringLiteral("superseded"));
    if (failure.is(UploadAbortKind::uploadInProgress))
        return replies::errorBody(QStringLiteral("upload_in_progress"));
    return std::nullopt;
}

} // namespace tembrel
