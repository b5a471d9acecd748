/*
 * Creates the process-wide upload budget on first use, for all callers.
 */
#include "core/services/transfer/receive/upload_buffer_budget.h"

namespace tembrel {

UploadBufferBudget &UploadBufferBudget::process()
{
    static UploadBufferBudget budget(kProcessTotalBytes);
    return budget;
}

} // namespace tembrel
