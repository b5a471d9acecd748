#include "core/services/transfer/records/prepare_upload.h"

#include "core/services/transfer/records/prepare_upload_reader.h"

#include <stdexcept>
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

QByteArray PrepareUploadRequest::encode() const
{
    // The bytes of toJson(), written one file at a time: no tree of every file is built, copied or freed.
    std::string text = "{\"info\":";
    json::appendDump(text, info.toJson());
    text += ",\"files\":{";
    bool first = true;
    for (const auto &[id, file] : files) {
        if (!first)
            text += ',';
        first = false;
        json::appendDump(text, json::fromText(id));
        text += ':';
        json::appendDump(text, file.toJson());
    }
    text += compressed ? "},\"compressed\":true}" : "},\"compressed\":false}";
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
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
