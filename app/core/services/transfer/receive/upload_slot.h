#pragma once

#include "core/services/transfer/receive/upload_abort.h"
#include "platform/async/completer.h"
#include "platform/http/http_response.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

// One HTTP request being served for an upload; a newer request for the same file supersedes it.
struct ActiveUpload
{
    explicit ActiveUpload(HttpResponse response) : response(std::move(response)) {}

    HttpResponse response;
    bool superseded = false;
    Completer<> done;            // its handler has finished
    Completer<> supersedeSignal; // a newer request took over

    void supersede()
    {
        superseded = true;
        supersedeSignal.complete();
    }
};

// The running uploads of one kind by key: at most one request per file of a session, or per browser upload id.
class UploadTable
{
public:
    bool contains(const QString &key) const { return m_uploads.contains(key); }
    QList<QString> keys() const { return m_uploads.keys(); }
    // Takes out every upload whose key begins with `prefix`.
    std::vector<std::shared_ptr<ActiveUpload>> takeWithPrefix(const QString &prefix);

private:
    friend class UploadSlot;
    QHash<QString, std::shared_ptr<ActiveUpload>> m_uploads;
};

// A request's place in an upload table while its handler runs. Taking the place supersedes the request that held
// it, which is answered 409 "superseded" at once; giving it up (leave() or the end of the slot) removes it from the
// table only while it is still this request's, and the end of the slot fires `done`, which releases a newer
// request waiting in waitForPrevious(). The slot keeps its table alive: a handler that outlives its server still
// ends cleanly.
class UploadSlot
{
public:
    UploadSlot(std::shared_ptr<UploadTable> table, QString key, HttpResponse response);
    ~UploadSlot();
    UploadSlot(const UploadSlot &) = delete;
    UploadSlot &operator=(const UploadSlot &) = delete;

    // Waits for the superseded request, if any, to end; throws UploadAbort uploadInProgress past `limit`.
    QCoro::Task<> waitForPrevious(std::chrono::milliseconds limit);
    void leave();

    bool superseded() const { return m_upload->superseded; }
    // Fires when a newer request takes the place.
    QCoro::Task<> supersededSignal() const { return m_upload->supersedeSignal.future(); }

private:
    std::shared_ptr<UploadTable> m_table;
    QString m_key;
    std::shared_ptr<ActiveUpload> m_upload;
    std::shared_ptr<ActiveUpload> m_previous;
};

// The refusal of a request that lost its place: {"error":"superseded"} when a newer request took over, or
// {"error":"upload_in_progress"} when the request it superseded did not end in time; none for any other failure.
// Both are answered 409.
std::optional<Json> lostSlotBody(const UploadFailure &failure, const UploadSlot &slot);

} // namespace tembrel
