#pragma once

#include "core/services/transfer/records/sender_info.h"
#include "core/services/transfer/records/transfer_file.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

namespace tembrel {

// The body of the prepare-upload call. The map key, not TransferFile::id, is the file id of every later call.
struct PrepareUploadRequest
{
    SenderInfo info;
    TransferFileMap files;
    bool compressed = false; // one zip archive, unpacked by the receiver on completion

    // {"info": ..., "files": {id: file, ...} in map order, "compressed": ...}
    Json toJson() const;
    QByteArray encode() const;

    // Reads the request text. Throws std::runtime_error for text that is not a JSON object, a missing "info"
    // object, or any value of the wrong JSON type. "files" absent or null is an empty map; "compressed" absent
    // or null is false. Only the identity keys of "info" are read (see SenderInfo::fromPrepareUploadJson).
    static PrepareUploadRequest fromRaw(const QByteArray &text);
};

// The answer to prepare-upload: the session id and one upload token per file id.
struct PrepareUploadResponse
{
    QString sessionId;
    OrderedMap<QString> files;

    Json toJson() const;
    // The bytes of toJson(), written without building its tree.
    QByteArray encode() const;
    // "sessionId" must be text; "files" is an object of texts (absent or null: empty). Throws std::runtime_error.
    static PrepareUploadResponse fromJson(const Json &object);
};

} // namespace tembrel
