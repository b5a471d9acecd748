#pragma once

#include "core/services/transfer/records/prepare_upload.h"

#include <QByteArray>
#include <QCoroTask>

namespace tembrel {

// Reads a prepare-upload body as PrepareUploadRequest::fromRaw does, on the workers and never on the calling loop:
// the entries of a long list in shares at once. Throws as fromRaw does.
QCoro::Task<PrepareUploadRequest> readPrepareUploadBody(QByteArray text);

} // namespace tembrel
