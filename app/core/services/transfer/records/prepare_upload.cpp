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

} // namespace

QByteArray PrepareUploadRequest::encode() const
{
    // The bytes of toJson(), written one file at a time: no tree of every file is built, copied or freed. The room
    // is taken at once: a body of many files grown step by step copies itself and touches fresh memory each time,
    // and a body written as a string would be copied once more into the bytes sent.
    qsizetype estimate = 64;
    for (const auto &[id, file] : files)
        estimate += estimatedEntryBytes(id, file);
    QByteArray text;
    text.reserve(estimate);
    std::string part = "{\"info\":";
    json::appendDump(part, info.toJson());
    part += ",\"files\":{";
    bool first = true;
    for (const auto &[id, file] : files) {
        if (!first)
            part += ',';
        first = false;
        json::appendDump(part, json::fromText(id));
        part += ':';
        json::appendDump(part, file.toJson());
        // Each entry is written into one small text that is used again, then appended.
        text.append(part.data(), static_cast<qsizetype>(part.size()));
        part.clear();
    }
    part += compressed ? "},\"compressed\":true}" : "},\"compressed\":false}";
    text.append(part.data(), static_cast<qsizetype>(part.size()));
    return text;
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
