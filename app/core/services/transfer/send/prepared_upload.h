#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace tembrel {

// One file of a send as its prepare-upload announced it, with the token the peer gave it.
struct FileEntry
{
    QString fileId;
    QString token;
};

// A prepare-upload as the peer accepted it: its session and one entry per announced file id, in the order announced.
struct PreparedUpload
{
    QString sessionId;
    std::vector<FileEntry> entries;
};

// Reads the answer to a prepare-upload that announced `fileIds`, {"sessionId": text, "files": {fileId: token, ...}},
// in one pass: each token goes straight to its file, so no tree of every token is built, searched and freed. The
// meaning is that of reading the whole tree (PrepareUploadResponse::fromJson): a repeated key takes its last value,
// "files" absent or null gives no tokens, and a token of the wrong JSON type fails the answer even for a file id
// that was not announced. Throws std::runtime_error for text that is not a JSON object (nested deeper than
// json::kMaxDepth included) or a value of the wrong type, and StateError for an announced file id without a token
// and for a session id or token that no receiver of ours would send (isAcceptablePeerValue).
PreparedUpload readPreparedUpload(const QByteArray &answer, std::vector<QString> fileIds);

} // namespace tembrel
