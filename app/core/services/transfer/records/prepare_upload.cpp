/*
 * Turns the prepare-upload request and its answer into JSON and back. Each can leave as a Json
 * tree through toJson() or, through encode(), as text written into a byte array reserved
 * beforehand, with PrepareUploadEntries producing the members of `files`. Coming in, a request is
 * parsed as a stream of events by PrepareUploadReader, while an answer is read from a tree that is
 * already parsed.
 */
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

qsizetype PrepareUploadEntries::estimatedBytes(const QString &id, const TransferFile &file)
{
    constexpr qsizetype kFramingBytes = 160;
    const auto length = [](const std::optional<QString> &text) { return text ? text->size() : 0; };
    // Only a size to reserve, so a wrong guess costs memory or a growth, never correctness. It
    // counts UTF-16 units: an id of 36, a name of 10 and no optional texts give 160 + 72 + 10 =
    // 242.
    return kFramingBytes + 2 * id.size() + file.fileName.size() + length(file.fileType) + length(file.sha256) +
           length(file.preview) + length(file.relativePath);
}

void PrepareUploadEntries::append(const QString &id, const TransferFile &file)
{
    append(id, file.toJson());
}

void PrepareUploadEntries::append(const QString &id, const Json &value)
{
    // The text is a bare run of members without braces, the comma going before each one but the
    // first: "a":1 and then "b":2 give "a":1,"b":2.
    if (!m_text.isEmpty())
        m_entry += ',';
    // The key goes through the JSON writer too, which quotes and escapes it.
    json::appendDump(m_entry, json::fromText(id));
    m_entry += ':';
    json::appendDump(m_entry, value);
    m_text.append(m_entry.data(), static_cast<qsizetype>(m_entry.size()));
    // Clearing keeps the string's capacity, so later entries reuse it.
    m_entry.clear();
}

QByteArray PrepareUploadRequest::encode() const
{
    qsizetype estimate = 0;
    for (const auto &[id, file] : files)
        estimate += PrepareUploadEntries::estimatedBytes(id, file);
    PrepareUploadEntries entries;
    entries.reserve(estimate);
    for (const auto &[id, file] : files)
        entries.append(id, file);
    std::vector<QByteArray> parts;
    parts.push_back(entries.take());
    return encode(info, parts, compressed);
}

QByteArray PrepareUploadRequest::encode(const SenderInfo &info, const std::vector<QByteArray> &parts, bool compressed)
{
    // The room is taken at once, and the head written as bytes: a body written as a string would be copied once
    // more into the bytes sent.
    std::string head = "{\"info\":";
    json::appendDump(head, info.toJson());
    head += ",\"files\":{";
    const std::string_view tail = compressed ? "},\"compressed\":true}" : "},\"compressed\":false}";
    qsizetype size = static_cast<qsizetype>(head.size() + tail.size());
    // One byte more per part leaves room for the commas between them.
    for (const QByteArray &part : parts)
        size += part.size() + 1;
    QByteArray text;
    text.reserve(size);
    text.append(head.data(), static_cast<qsizetype>(head.size()));
    bool first = true;
    for (const QByteArray &part : parts) {
        // An empty part must not bring its comma, since two in a row or one at the end would be
        // invalid JSON.
        if (part.isEmpty())
            continue;
        if (!first)
            text += ',';
        first = false;
        text += part;
    }
    text.append(tail.data(), static_cast<qsizetype>(tail.size()));
    return text;
}

PrepareUploadRequest PrepareUploadRequest::fromRaw(const QByteArray &text)
{
    PrepareUploadReader reader;
    // False both for malformed text and when the reader itself stops the parse; either way the
    // message comes from the reader.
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
    qsizetype estimate = 0;
    // The quotes around id and token, the colon and the comma take 6 of the 8 framing bytes.
    for (const auto &[id, token] : files)
        estimate += kFramingBytes + id.size() + token.size();
    PrepareUploadEntries entries;
    entries.reserve(estimate);
    for (const auto &[id, token] : files)
        entries.append(id, json::fromText(token));
    std::string head = "{\"sessionId\":";
    json::appendDump(head, json::fromText(sessionId));
    head += ",\"files\":{";
    const QByteArray members = entries.take();
    QByteArray text;
    // The 2 is for the closing braces, one for `files` and one for the whole answer.
    text.reserve(static_cast<qsizetype>(head.size()) + members.size() + 2);
    text.append(head.data(), static_cast<qsizetype>(head.size())).append(members).append("}}");
    return text;
}

PrepareUploadResponse PrepareUploadResponse::fromJson(const Json &object)
{
    json::expectObject(object, "the prepare-upload answer");
    PrepareUploadResponse response;
    response.sessionId = json::requireText(object, "sessionId");
    // When there is no `files` object to read, the answer keeps an empty map; the session id, in
    // contrast, is required.
    if (const Json *files = json::optObject(object, "files")) {
        response.files.reserve(static_cast<qsizetype>(files->size()));
        // The id goes into the description so that an error about a token can tell which file it
        // belongs to.
        for (const auto &[id, token] : files->items())
            response.files.insert(QString::fromStdString(id), json::toText(token, "the token of \"" + id + '"'));
    }
    return response;
}

} // namespace tembrel
