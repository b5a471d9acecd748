/*
 * Builds history entries from ended receive sessions and converts them to and from JSON.
 * fromSession copies the session's identifying data and folds its file map into a list of names
 * and a byte total. toJson and fromJson mirror each other, with the outcome stored as a name from
 * one table that both directions search. Reading fills in absent values, but an exception from a
 * badly typed one fails the whole entry.
 */
#include "core/services/transfer/records/transfer_history_entry.h"

#include "core/services/discovery/records/tem_device_type.h"
#include "core/services/transfer/records/receive_session.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tembrel {
namespace {

// An outcome without a row here would be stored under an empty name and read back as completed, so
// a new enumerator needs its row too.
constexpr std::array<std::pair<TransferOutcome, const char16_t *>, 4> kOutcomeNames{{
    {TransferOutcome::completed, u"completed"},
    {TransferOutcome::failed, u"failed"},
    {TransferOutcome::cancelled, u"cancelled"},
    {TransferOutcome::timedOut, u"timedOut"},
}};

const QString kUnknownAlias = QStringLiteral("Unknown");

// Any JSON number truncated towards zero. A stored value beyond the int64 range makes the entry unreadable
// rather than converting out of range.
qint64 readTotalBytes(const Json &object)
{
    const auto number = json::optNumber(object, "totalBytes");
    if (!number)
        return 0;
    const Json &value = *json::find(object, "totalBytes");
    // Integers are converted from the JSON value itself, because a double is exact only up to 2^53
    // and would turn 9007199254740993 into 9007199254740992.
    if (value.is_number_integer())
        return json::toInt64(value, "\"totalBytes\"");
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Casting a double outside the qint64 range is undefined, so the range is tested first. The
    // upper bound is exclusive because 2^63 is one more than the largest qint64, while -2^63 still
    // fits. The negated form also refuses NaN, which fails both comparisons. 1536.7 passes and
    // becomes 1536.
    if (!(*number >= -kTwoTo63 && *number < kTwoTo63))
        throw std::runtime_error("\"totalBytes\" is out of the 64-bit integer range");
    return static_cast<qint64>(*number); // truncates towards zero
}

QStringList readFileNames(const Json &object)
{
    QStringList names;
    if (const Json *list = json::optArray(object, "fileNames")) {
        names.reserve(static_cast<qsizetype>(list->size()));
        // An element that is not text is kept as its JSON text, the number 12 as "12", so one odd
        // element neither fails the entry nor shortens the list.
        for (const Json &element : *list)
            names.append(element.is_string() ? json::toText(element, "a file name")
                                             : QString::fromStdString(json::dump(element)));
    }
    return names;
}

} // namespace

namespace TransferOutcomeX {

QString name(TransferOutcome outcome)
{
    for (const auto &[known, text] : kOutcomeNames) {
        if (known == outcome)
            return QString::fromUtf16(text);
    }
    return QString();
}

QString text(TransferOutcome outcome)
{
    return QStringLiteral("TransferOutcome.") + name(outcome);
}

TransferOutcome fromName(const std::optional<QString> &name)
{
    if (name) {
        for (const auto &[outcome, text] : kOutcomeNames) {
            if (*name == QStringView(text))
                return outcome;
        }
    }
    return TransferOutcome::completed;
}

} // namespace TransferOutcomeX

TransferHistoryEntry TransferHistoryEntry::fromSession(const ReceiveSession &session, TransferOutcome outcome,
                                                       std::optional<QString> error, Timestamp finishedAt)
{
    TransferHistoryEntry entry;
    entry.sessionId = session.sessionId;
    entry.senderDeviceType = TemDeviceTypeX::toWire(session.info.deviceType);
    entry.finishedAt = finishedAt;
    entry.outcome = outcome;
    entry.senderAlias = session.info.alias;
    entry.senderFingerprint = session.info.fingerprint;
    for (const auto &[id, incoming] : session.files) {
        const TransferFile &file = incoming.file;
        // The relative path keeps files of the same name apart: "docs/a.txt" and "old/a.txt" would
        // both be listed as "a.txt".
        entry.fileNames.append(file.relativePath && !file.relativePath->isEmpty() ? *file.relativePath : file.fileName);
        // Folders are named in the list but add no bytes. The sizes are the announced ones, so a
        // cancelled or failed session still shows the full total.
        if (!file.isDirectory())
            entry.totalBytes = addSaturating(entry.totalBytes, file.size);
    }
    entry.destinationDir = session.destinationDir;
    entry.error = std::move(error);
    return entry;
}

Json TransferHistoryEntry::toJson() const
{
    Json object = Json::object();
    object["sessionId"] = json::fromText(sessionId);
    object["finishedAt"] = json::fromText(finishedAt.toIso8601());
    object["outcome"] = json::fromText(TransferOutcomeX::name(outcome));
    object["senderAlias"] = json::fromText(senderAlias);
    object["senderFingerprint"] = json::fromText(senderFingerprint);
    object["fileNames"] = json::fromTextList(fileNames);
    // Stored as a JSON integer, which readTotalBytes reads back without going through a double.
    object["totalBytes"] = totalBytes;
    object["destinationDir"] = json::fromText(destinationDir);
    object["error"] = json::fromTextOrNull(error);
    object["senderDeviceType"] = json::fromText(senderDeviceType);
    return object;
}

TransferHistoryEntry TransferHistoryEntry::fromJson(const Json &object, Timestamp readTime)
{
    json::expectObject(object, "a history entry");
    TransferHistoryEntry entry;
    entry.sessionId = json::optText(object, "sessionId").value_or(QString());
    const auto finishedAt = json::optText(object, "finishedAt");
    // An absent time and one that does not parse both end as an empty optional here, so a single
    // fallback covers the two cases.
    entry.finishedAt = (finishedAt ? Timestamp::parseIso8601(*finishedAt) : std::nullopt).value_or(readTime);
    entry.outcome = TransferOutcomeX::fromName(json::optText(object, "outcome"));
    entry.senderAlias = json::optText(object, "senderAlias").value_or(kUnknownAlias);
    entry.senderFingerprint = json::optText(object, "senderFingerprint").value_or(QString());
    entry.fileNames = readFileNames(object);
    entry.totalBytes = readTotalBytes(object);
    entry.destinationDir = json::optText(object, "destinationDir").value_or(QString());
    // Stays empty when absent or null, which matches the null that toJson writes for an entry
    // without an error.
    entry.error = json::optText(object, "error");
    entry.senderDeviceType = json::optText(object, "senderDeviceType").value_or(QString());
    return entry;
}

} // namespace tembrel
