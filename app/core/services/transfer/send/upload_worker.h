#pragma once

#include "core/services/discovery/records/discovered_device.h"
#include "core/services/transfer/records/outbound_events.h"
#include "core/services/transfer/send/file_collector.h"
#include "core/services/transfer/send/file_stamp.h"
#include "core/services/transfer/send/send_buffer_budget.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/services/transfer/send/session_control.h"
#include "core/services/transfer/send/small_file_read_ahead.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

class HttpClient;

// What every file of one send shares, held once per send. The control and the client outlive it.
struct UploadSend
{
    std::shared_ptr<HttpClient> http;
    SendClientTimings timings;
    std::shared_ptr<SessionControl> control;
    DiscoveredDevice target;
    QString sessionId;
    // The upload URL of the session (sessionUploadUrl), to which each upload adds its file's parameters.
    QByteArray uploadUrl;
    QString sendId;
    std::function<void(const TransferSendProgress &)> onProgress;
    // What the send's uploads buffer together; each attempt charges its buffers to it.
    std::shared_ptr<SendBufferBudget> buffers;
};

// One file's upload: its send, and what is its own.
struct UploadJob
{
    std::shared_ptr<const UploadSend> send;
    SendFile file;
    FileStamp stamp;
    QString fileId;
    QString token;
};

// The upload URL of a session up to the parameters of one file.
QByteArray sessionUploadUrl(const DiscoveredDevice &target, const QString &sessionId);

// Uploads one file, resuming from the bytes the peer holds after each failed attempt, up to kMaxUploadRetries
// attempts in a row without progress. Fails with a StateError whose message is the user-facing text ("cancelled"
// when the user cancelled, "aborted" when another file of the send failed first), or with a FileSystemError when
// the file is missing when its upload starts. The first attempt sends the file as read ahead, when it was.
QCoro::Task<> uploadFile(UploadJob job, std::optional<ReadAheadFile> readAhead = std::nullopt);

// The wait before retry number `count` (1-based): base doubled per retry, at most the cap.
std::chrono::milliseconds uploadBackoff(int count, const SendClientTimings &timings);

} // namespace tembrel
