/*
 * Writes and reads one file entry as JSON, and adds up file sizes so that a sum beyond 64 bits
 * stays at the limit instead of wrapping round. Optional fields without a value are left out of
 * the JSON, not written as null.
 */
#include "core/services/transfer/records/transfer_file.h"

#include <limits>

namespace tembrel {

Json TransferFile::toJson() const
{
    // Reserved and appended: growing an ordered object member by member copies every member each time.
    Json object = Json::object();
    // Must match the members appended below: an entry with only a type and a hash besides the
    // required three gives 5. "metadata" counts once, as its "modified" is nested.
    json::reserveMembers(object, 3 + std::size_t(fileType.has_value()) + std::size_t(sha256.has_value()) +
                                     std::size_t(preview.has_value()) + std::size_t(modified.has_value()) +
                                     std::size_t(relativePath.has_value()));
    json::appendMember(object, "id", json::fromText(id));
    json::appendMember(object, "fileName", json::fromText(fileName));
    json::appendMember(object, "size", size);
    if (fileType)
        json::appendMember(object, "fileType", json::fromText(*fileType));
    if (sha256)
        json::appendMember(object, "sha256", json::fromText(*sha256));
    if (preview)
        json::appendMember(object, "preview", json::fromText(*preview));
    if (modified)
        json::appendMember(object, "metadata", Json{{"modified", json::fromText(modified->toIso8601())}});
    if (relativePath)
        json::appendMember(object, "relativePath", json::fromText(*relativePath));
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
    // More lenient than the other fields: "metadata" that is no object, or "modified" that is no
    // text, leaves the time empty instead of throwing.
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
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which
    // limit was passed: the maximum plus 1 stays the maximum.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 totalFileBytes(const TransferFileMap &files)
{
    qint64 total = 0;
    for (const auto &[id, file] : files) {
        // A size announced for a folder does not count.
        if (!file.isDirectory())
            total = addSaturating(total, file.size);
    }
    return total;
}

} // namespace tembrel
