/*
 * Sorts a caught exception into an abort reason, a full disk or neither, by rethrowing it, since
 * an exception_ptr does not expose its type.
 */
#include "core/services/transfer/receive/upload_abort.h"

#include "core/services/transfer/files/file_system_error.h"

namespace tembrel {

UploadFailure describeUploadFailure(std::exception_ptr failure)
{
    UploadFailure described;
    try {
        std::rethrow_exception(failure);
    } catch (const UploadAbort &abort) {
        described.reason = abort.reason;
    } catch (const FileSystemError &error) {
        described.noSpace = error.isNoSpace();
    } catch (...) {
    }
    return described;
}

} // namespace tembrel
