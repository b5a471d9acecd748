#include "core/services/transfer/records/prepare_upload.h"

#include "core/services/transfer/records/prepare_upload_reader.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace tembrel {

Json PrepareUploadRequest::toJson() const
{
    Json filesJson = Json::object();
    json::reserveMembers(filesJson, static_cast<std::size_t>(files.size()));
    for (const auto &[id, file] : files)
        json::appendMember(filesJson, id.toStdString(), file.toJson());
    Json object = Json::object();
    object["info"] = info.toJson();
    object["files"] = std::move(filesJson);
    object["compressed"] = compressed;
    return object;
}

namespace {

// About the bytes of one entry: its texts and the keys and punctuation around them. Escapes and non-ASCII text make
// it longer, which costs one growth of the body at most.
qsizetype estimatedEntryBytes(const QString &id, const TransferFile &file)
{
    constexpr qsizetype kFramingBytes = 160;
    const auto length = [](const std::optional<QString> &text) { return text ? text->size() : 0; };
    return kFramingBytes + 2 * id.size() + file.fileName.size() + length(file.fileType) + length(file.sha256) +
           length(file.preview) + length(file.relativePath);
}

// Writes `head`, the members of `map` as `"id":value` with each value the JSON of `valueOf(entry)`, then `tail`, into
// room of `estimate` bytes taken at once: no tree of every entry is built, copied or freed. A text grown step by step
// would copy itself and touch fresh memory each time, and one written as a string would be copied once more into
// the bytes sent.
template <typename Map, typename ValueOf>
QByteArray encodeMap(qsizetype estimate, std::string head, const Map &map, ValueOf valueOf, std::string_view tail)
{
    QByteArray text;
    text.reserve(estimate);
    std::string part = std::move(head);
    bool first = true;
    for (const auto &[id, value] : map) {
        if (!first)
            part += ',';
        first = false;
        json::appendDump(part, json::fromText(id));
        part += ':';
        json::appendDump(part, valueOf(value));
        // Each entry is written into one small text that is used again, then appended.
        text.append(part.data(), static_cast<qsizetype>(part.size()));
        part.clear();
    }
    part += tail;
    text.append(part.data(), static_cast<qsizetype>(part.size()));
    return text;
}

} // namespace

QByteArray PrepareUploadRequest::encode() const
{
    // The bytes of toJson(), written one file at a time.
    qsizetype estimate = 64;
    for (const auto &[id, file] : files)
        estimate += estimatedEntryBytes(id, file);
    std::string head = "{\"info\":";
    json::appendDump(head, info.toJson());
    head += ",\"files\":{";
    return encodeMap(
        estimate, std::move(head), files, [](const TransferFile &file) { return file.toJson(); },
        compressed ? "},\"compressed\":true}" : "},\"compressed\":false}");
}

PrepareUploadRequest PrepareUploadRequest::fromRaw(const QByteArray &text)
{
    PrepareUploadReader reader;
    if (!Json::sax_parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), &reader))
        throw std::runtime_error("invalid JSON: " + reader.error());
    return reader.request();
}

Json PrepareUploadResponse::toJson() const
{
    Json tokens = Json::object();
    json::reserveMembers(tokens, static_cast<std::size_t>(files.size()));
    for (const auto &[id, token] : files)
        json::appendMember(tokens, id.toStdString(), json::fromText(token));
    Json object = Json::object();
    object["sessionId"] = json::fromText(sessionId);
    object["files"] = std::move(tokens);
    return object;
}

QByteArray PrepareUploadResponse::encode() const
{
    // Ids are the sender's: escapes or non-ASCII text in them cost one growth at most.
    constexpr qsizetype kFramingBytes = 8;
    qsizetype estimate = 32 + sessionId.size();
    for (const auto &[id, token] : files)
        estimate += kFramingBytes + id.size() + token.size();
    std::string head = "{\"sessionId\":";
    json::appendDump(head, json::fromText(sessionId));
    head += ",\"files\":{";
    return encodeMap(
        estimate, std::move(head), files, [](const QString &token) { return json::fromText(token); }, "}}");
}

PrepareUploadResponse PrepareUploadResponse::fromJson(const Json &object)
{
    json::expectObject(object, "the prepare-upload answer");
    PrepareUploadResponse response;
    response.sessionId = json::requireText(object, "sessionId");
    if (const Json *files = json::optObject(object, "files")) {
        response.files.reserve(static_cast<qsizetype>(files->size()));
        for (const auto &[id, token] : files->items())
            response.files.insert(QString::fromStdString(id), json::toText(token, "the token of \"" + id + '"'));
    }
    return response;
}

} // namespace tembrel
