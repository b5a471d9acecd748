/*
 * Writes a file entry to JSON, reads one back, and adds up the sizes of a set of entries. Optional
 * fields are left out of the object when unset, and the reader takes them as optional in turn,
 * while id, fileName and size are required.
 */
#include "core/services/transfer/transfer_file.h"

#include <limits>

namespace tembrel {

Json TransferFile::toJson() const
{
    Json object = Json::object();
    object["id"] = json::fromText(id);
    object["fileName"] = json::fromText(fileName);
    object["size"] = size;
    if (fileType)
        object["fileType"] = json::fromText(*fileType);
    if (sha256)
        object["sha256"] = json::fromText(*sha256);
    if (preview)
        object["preview"] = json::fromText(*preview);
    if (modified)
        object["metadata"] = Json{{"modified", json::fromText(modified->toIso8601())}};
    if (relativePath)
        object["relativePath"] = json::fromText(*relativePath);
    return object;
}

TransferFile TransferFile::fromJson(const Json &object)
{
    json::expectObject(object, "a file entry");
    TransferFile file;
    file.id = json::requireText(object, "id");
    file.fileName = json::requireText(object, "fileName");
    file.size = json::requireInt64(object, "size");
    file.fileType = json::optText(object, "fileType");
    file.sha256 = json::optText(object, "sha256");
    file.preview = json::optText(object, "preview");
    // A metadata value that is no object, or a modified value that is no text, is passed over,
    // leaving the time unset.
    if (const Json *metadata = json::find(object, "metadata"); metadata && metadata->is_object()) {
        const Json *modified = json::find(*metadata, "modified");
        if (modified && modified->is_string())
            file.modified = Timestamp::parseIso8601(json::toText(*modified, "modified"));
    }
    file.relativePath = json::optText(object, "relativePath");
    return file;
}

qint64 addSaturating(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // Two numbers overflow only when their signs agree, so the sign of b tells which end was
    // passed: the maximum plus 1 stays the maximum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 totalFileBytes(const TransferFileMap &files)
{
    qint64 total = 0;
    for (const auto &[id, file] : files) {
        // Directory entries add nothing to the total.
        if (!file.isDirectory())
            total = addSaturating(total, file.size);
    }
    return total;
}

} // namespace tembrel
