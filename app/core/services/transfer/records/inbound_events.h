#pragma once

#include "core/services/transfer/records/receive_session.h"
#include "core/services/transfer/records/transfer_file.h"

#include <QString>

#include <memory>

namespace tembrel {

// An accepted inbound session (or, in the consent queue, one waiting for an answer). Its announced files are the
// `file` of each entry of the session's files: they never change once the session exists.
struct TransferRequest
{
    std::shared_ptr<ReceiveSession> session;
};

struct TransferProgress
{
    QString fileId;
    qint64 received = 0; // including any resume offset
    qint64 total = 0;    // the announced size
    double bytesPerSecond = 0;

    friend bool operator==(const TransferProgress &, const TransferProgress &) = default;
};

// One stored file.
struct FileCompleted
{
    friend bool operator==(const FileCompleted &, const FileCompleted &) = default;
};

struct TransferCompleted
{
    QString sessionId;

    friend bool operator==(const TransferCompleted &, const TransferCompleted &) = default;
};

// A session that ended otherwise than completed: cancelled by either side, timed out or failed.
struct TransferFailed
{
    QString sessionId;

    friend bool operator==(const TransferFailed &, const TransferFailed &) = default;
};

} // namespace tembrel
