#pragma once

#include "core/services/transfer/records/sender_info.h"
#include "core/services/transfer/records/transfer_file.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace tembrel {

// The body of the prepare-upload call. The map key, not TransferFile::id, is the file id of every later call.
struct PrepareUploadRequest
{
    SenderInfo info;
    TransferFileMap files;
    bool compressed = false; // one zip archive, unpacked by the receiver on completion

    // {"info": ..., "files": {id: file, ...} in map order, "compressed": ...}
    Json toJson() const;
    // The text of toJson(), written one file at a time: no tree of every file is built, copied or freed.
    QByteArray encode() const;
    // The text of encode() for a request whose "files" entries were written apart, in `parts` that hold consecutive
    // runs of them in order (see PrepareUploadEntries).
    static QByteArray encode(const SenderInfo &info, const std::vector<QByteArray> &parts, bool compressed);

    // Reads the request text. Throws std::runtime_error for text that is not a JSON object, a missing "info"
    // object, or any value of the wrong JSON type. "files" absent or null is an empty map; "compressed" absent
    // or null is false. Only the identity keys of "info" are read (see SenderInfo::fromPrepareUploadJson).
    static PrepareUploadRequest fromRaw(const QByteArray &text);
};

// Writes entries of a prepare-upload body's "files" as encode() does, `"id":{file}` joined by ',': a long list can be
// written in parts, on several threads, that PrepareUploadRequest::encode joins.
class PrepareUploadEntries
{
public:
    // About the bytes of one entry, to reserve the room of many at once: a part grown step by step copies itself
    // and touches fresh memory each time. Escapes and non-ASCII text make it longer, which costs one growth at most.
    static qsizetype estimatedBytes(const QString &id, const TransferFile &file);

    void reserve(qsizetype bytes) { m_text.reserve(bytes); }
    void append(const QString &id, const TransferFile &file);
    // An entry whose value is any JSON, such as the answer's tokens.
    void append(const QString &id, const Json &value);
    QByteArray take() { return std::move(m_text); }

private:
    QByteArray m_text;
    std::string m_entry; // the entry being written, used again for each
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
