#include "core/services/transfer/receive/upload_abort.h"

#include "core/services/transfer/files/file_system_error.h"

namespace tembrel {

QString abortCode(UploadAbortKind kind)
{
    switch (kind) {
    case UploadAbortKind::uploadInProgress:
        return QStringLiteral("upload_in_progress");
    case UploadAbortKind::superseded:
        return QStringLiteral("superseded");
    case UploadAbortKind::alreadyFinalized:
        return QStringLiteral("already_finalized");
    case UploadAbortKind::sessionGone:
        return QStringLiteral("session_gone");
    case UploadAbortKind::offsetMismatch:
        return QStringLiteral("offset_mismatch");
    case UploadAbortKind::sizeExceeded:
        return QStringLiteral("size_exceeded");
    case UploadAbortKind::webReceiverDisabled:
        return QStringLiteral("web_receiver_disabled");
    }
    return {};
}

UploadFailure describeUploadFailure(std::exception_ptr failure)
{
    UploadFailure described;
    try {
        std::rethrow_exception(failure);
    } catch (const UploadAbort &abort) {
        described.abort = abort.kind;
    } catch (const FileSystemError &error) {
        described.noSpace = error.isNoSpace();
    } catch (...) {
    }
    return described;
}

} // namespace tembrel
