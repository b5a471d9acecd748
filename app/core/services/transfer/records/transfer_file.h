#pragma once

#include "core/services/transfer/records/ordered_map.h"
#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace tembrel {

// One announced entry of a send list: a file, or a folder to create when fileType is kDirectoryFileType.
struct TransferFile
{
    static inline const QString kDirectoryFileType = QStringLiteral("application/x-tembrel-directory");

    QString id;
    QString fileName;
    qint64 size = 0;
    std::optional<QString> fileType;
    std::optional<QString> sha256; // hex; compared without regard to letter case
    std::optional<QString> preview;
    std::optional<Timestamp> modified;
    std::optional<QString> relativePath; // "/"-separated below the root of the sent selection

    bool isDirectory() const { return fileType == kDirectoryFileType; }

    // "id", "fileName", "size", then "fileType", "sha256", "preview" when present, "metadata" {"modified": ISO
    // text} when the time is known, and "relativePath" when present.
    Json toJson() const;
    // "id" and "fileName" must be text and "size" an integer; the optional texts are text, absent or null.
    // A "modified" that is no valid time, or a "metadata" that is no object, leaves `modified` empty.
    // Anything else of the wrong JSON type throws std::runtime_error.
    static TransferFile fromJson(const Json &object);

    friend bool operator==(const TransferFile &, const TransferFile &) = default;
};

using TransferFileMap = OrderedMap<TransferFile>;

// Sizes come from peers: sums stop at the int64 limits instead of overflowing.
qint64 addSaturating(qint64 a, qint64 b);
// The sum of the sizes of the entries that are not folders.
qint64 totalFileBytes(const TransferFileMap &files);

} // namespace tembrel
