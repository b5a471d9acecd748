#pragma once

#include "core/services/transfer/records/prepare_upload.h"
#include "core/services/transfer/records/prepare_upload_reader.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace tembrel {

// A prepare-upload body cut between the entries of its "files" object, so that shares of a long list can be read
// on several threads at once and put together as one read of the whole body would give them.
struct PrepareUploadSplit
{
    // Where a share's entries lie in the body: from the first byte of its first entry's key up to the comma or
    // the brace after its last entry's value.
    struct Share
    {
        qsizetype from = 0;
        qsizetype to = 0;
    };

    // The body with nothing in its "files" object.
    QByteArray skeleton;
    // In body order.
    std::vector<Share> shares;
};

// Cuts `text` into at most `shares` shares of at least `minShareEntries` entries each. Nothing when there would be
// fewer than two, or when the body does not cut simply: it is not one object, its top level has a key written with
// escapes (which may spell "files"), has no key "files" written plainly whose value is an object, or has it twice.
// The text is not checked here: a share or skeleton that is not JSON fails its own read.
std::optional<PrepareUploadSplit> splitPrepareUpload(const QByteArray &text, int shares, qsizetype minShareEntries);

// Reads the entries of one share as the read of the whole body reads them; nothing when they are not JSON text.
std::optional<PrepareUploadReader::Entries> readEntryShare(const QByteArray &text, PrepareUploadSplit::Share share);

// The request of a cut body: its skeleton with the shares' entries in order. Nothing when the skeleton is not JSON
// text; throws as PrepareUploadRequest::fromRaw does for a body that is JSON but no request.
std::optional<PrepareUploadRequest> assembleSplitRequest(const QByteArray &skeleton,
                                                         std::vector<PrepareUploadReader::Entries> shares);

} // namespace tembrel
