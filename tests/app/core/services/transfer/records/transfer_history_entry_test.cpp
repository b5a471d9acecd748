/*
 * Pins down how a finished transfer is stored as JSON and how leniently it is read back. A filled
 * entry is written, compared with the exact text and read again; short JSON texts then show which
 * gaps fall back to defaults and which values throw. The last test builds its entry from a receive
 * session instead. A fixed read time stands in wherever a text gives no usable finish time, which
 * keeps those results predictable.
 */
#include "core/services/transfer/records/receive_session.h"
#include "core/services/transfer/records/transfer_history_entry.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using tembrel::Json;
using tembrel::Timestamp;
using tembrel::TransferHistoryEntry;
using tembrel::TransferOutcome;
namespace json = tembrel::json;
namespace TransferOutcomeX = tembrel::TransferOutcomeX;

namespace {

const Timestamp kReadTime = Timestamp::fromMicrosecondsSinceEpoch(1'800'000'000'000'000);

// Passes kReadTime to fromJson as the fallback finish time. The parse result is dereferenced
// unchecked, so the text must be valid JSON, whatever its content.
TransferHistoryEntry read(const char *text)
{
    return TransferHistoryEntry::fromJson(*json::parse(std::string_view(text)), kReadTime);
}

TransferHistoryEntry entry()
{
    TransferHistoryEntry e;
    e.sessionId = QStringLiteral("s1");
    e.senderDeviceType = QStringLiteral("mobile");
    e.finishedAt = Timestamp::parseIso8601(u"2024-03-05T14:07:09.123").value();
    e.outcome = TransferOutcome::cancelled;
    e.senderAlias = QStringLiteral("Sala");
    e.senderFingerprint = QStringLiteral("fp");
    e.fileNames = {QStringLiteral("viaje/a.jpg"), QStringLiteral("b.txt")};
    e.totalBytes = 30;
    e.destinationDir = QStringLiteral("/home/u/Downloads");
    e.error = QStringLiteral("Cancelled by sender");
    return e;
}

} // namespace

TEST(TransferOutcome, NamesAndTexts)
{
    EXPECT_EQ(TransferOutcomeX::name(TransferOutcome::timedOut), QStringLiteral("timedOut"));
    EXPECT_EQ(TransferOutcomeX::text(TransferOutcome::failed), QStringLiteral("TransferOutcome.failed"));
    EXPECT_EQ(TransferOutcomeX::fromName(QStringLiteral("cancelled")), TransferOutcome::cancelled);
    // Names match by exact case, so the capital C makes this one unknown. Unknown and absent names
    // both fall back to completed.
    EXPECT_EQ(TransferOutcomeX::fromName(QStringLiteral("Cancelled")), TransferOutcome::completed);
    EXPECT_EQ(TransferOutcomeX::fromName(std::nullopt), TransferOutcome::completed);
}

TEST(TransferHistoryEntry, WritesTenKeysInOrderAndReadsBackEqual)
{
    TransferHistoryEntry e = entry();
    // Comparing the whole text fixes the key order as well as the values: senderDeviceType is
    // written last although the entry sets it early.
    EXPECT_EQ(json::dump(e.toJson()),
              R"({"sessionId":"s1","finishedAt":"2024-03-05T14:07:09.123","outcome":"cancelled",)"
              R"("senderAlias":"Sala","senderFingerprint":"fp","fileNames":["viaje/a.jpg","b.txt"],)"
              R"("totalBytes":30,"destinationDir":"/home/u/Downloads","error":"Cancelled by sender",)"
              R"("senderDeviceType":"mobile"})");
    EXPECT_EQ(TransferHistoryEntry::fromJson(e.toJson()), e);

    e.error.reset();
    // The finish time already has 123 milliseconds; 456 microseconds more give .123456, so the
    // writer has to go from three decimals to six.
    e.finishedAt = e.finishedAt + std::chrono::microseconds(456);
    const Json written = e.toJson();
    EXPECT_TRUE(written["error"].is_null());
    EXPECT_EQ(written["finishedAt"], "2024-03-05T14:07:09.123456");
    EXPECT_EQ(TransferHistoryEntry::fromJson(*json::parse(json::dump(written))), e);

    // The same instant in UTC form must survive the round trip too, not just the zoneless form
    // used so far.
    e.finishedAt = e.finishedAt.toUtc();
    EXPECT_EQ(TransferHistoryEntry::fromJson(e.toJson()), e);
}

TEST(TransferHistoryEntry, LenientDefaults)
{
    const TransferHistoryEntry e = read(R"({"outcome":"expired"})");
    EXPECT_EQ(e.outcome, TransferOutcome::completed);
    EXPECT_EQ(e.senderAlias, QStringLiteral("Unknown"));
    EXPECT_EQ(e.sessionId, QString());
    EXPECT_TRUE(e.fileNames.isEmpty());
    EXPECT_EQ(e.totalBytes, 0);
    EXPECT_EQ(e.finishedAt, kReadTime);
    EXPECT_EQ(e.error, std::nullopt);
    EXPECT_EQ(e.senderDeviceType, QString());

    // A string that is no date falls back to the read time, while a number under the same key
    // throws, as a later test shows.
    EXPECT_EQ(read(R"({"finishedAt":"yesterday"})").finishedAt, kReadTime);
    EXPECT_EQ(read(R"({"finishedAt":"2024-03-05T14:07:09Z"})").finishedAt,
              Timestamp::fromMicrosecondsSinceEpoch(1'709'647'629'000'000, true));
    EXPECT_EQ(read(R"({"sessionId":null,"senderAlias":null,"fileNames":null,"totalBytes":null})"), read("{}"));
    // Elements that are not strings are kept as their JSON text, so the list keeps its length and
    // order.
    EXPECT_EQ(read(R"({"fileNames":["a",1,true,null,{"k":2}]})").fileNames,
              (QStringList{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("null"),
                           QStringLiteral(R"({"k":2})")}));
}

TEST(TransferHistoryEntry, TotalBytesIsTruncatedAndRangeChecked)
{
    EXPECT_EQ(read(R"({"totalBytes":12.9})").totalBytes, 12);
    // Truncation goes towards zero: -12.9 gives -12, where rounding down would give -13.
    EXPECT_EQ(read(R"({"totalBytes":-12.9})").totalBytes, -12);
    // The largest qint64 has to be read as an integer, because a double would round it up to 2^63,
    // which is out of range.
    EXPECT_EQ(read(R"({"totalBytes":9223372036854775807})").totalBytes, std::numeric_limits<qint64>::max());
    EXPECT_EQ(read(R"({"totalBytes":-9.223372036854775808e18})").totalBytes, std::numeric_limits<qint64>::min());
    // The first value is one above the largest qint64, and the others lie outside the range as
    // doubles. Each must throw rather than wrap or clamp.
    for (const char *text : {R"({"totalBytes":9223372036854775808})", R"({"totalBytes":9.3e18})",
                             R"({"totalBytes":-9.3e18})", R"({"totalBytes":1e300})"}) {
        EXPECT_THROW(read(text), std::runtime_error) << text;
    }
}

TEST(TransferHistoryEntry, WrongTypesMakeTheEntryUnreadable)
{
    // One wrong type for each of the ten keys, then a root that is not an object.
    for (const char *text : {R"({"sessionId":1})", R"({"finishedAt":5})", R"({"outcome":0})", R"({"senderAlias":[]})",
                             R"({"senderFingerprint":false})", R"({"fileNames":"a"})", R"({"totalBytes":"30"})",
                             R"({"destinationDir":{}})", R"({"error":1})", R"({"senderDeviceType":2})", "[]"}) {
        EXPECT_THROW(read(text), std::runtime_error) << text;
    }
}

TEST(TransferHistoryEntry, FromSessionNamesEveryEntryAndSumsFiles)
{
    tembrel::SenderInfo sender;
    sender.alias = QStringLiteral("Sala");
    sender.fingerprint = QStringLiteral("fp");
    sender.deviceType = tembrel::TemDeviceType::desktop;
    tembrel::OrderedMap<tembrel::IncomingFile> files;
    // Inserts under the file id. The ids d, a, b, c are not in alphabetical order, so the expected
    // names show that insertion order is kept.
    auto add = [&files](const char *id, const char *name, qint64 size, std::optional<QString> relative, bool folder) {
        tembrel::IncomingFile f;
        f.file.id = QString::fromLatin1(id);
        f.file.fileName = QString::fromLatin1(name);
        f.file.size = size;
        f.file.relativePath = std::move(relative);
        if (folder)
            f.file.fileType = tembrel::TransferFile::kDirectoryFileType;
        files.insert(f.file.id, f);
    };
    add("d", "viaje", 4096, QStringLiteral("viaje"), true);
    add("a", "a.bin", 10, QStringLiteral("viaje/a.bin"), false);
    // The relative path is set but empty here and absent in the next entry; both are expected
    // under their file name.
    add("b", "b.bin", 20, QString(), false);
    add("c", "c.bin", std::numeric_limits<qint64>::max(), std::nullopt, false);
    const tembrel::ReceiveSession session(QStringLiteral("s9"), sender, std::move(files), QStringLiteral("/r"));

    const TransferHistoryEntry e =
        TransferHistoryEntry::fromSession(session, TransferOutcome::timedOut, QStringLiteral("late"), kReadTime);
    EXPECT_EQ(e.sessionId, QStringLiteral("s9"));
    EXPECT_EQ(e.fileNames, (QStringList{QStringLiteral("viaje"), QStringLiteral("viaje/a.bin"), QStringLiteral("b.bin"),
                                        QStringLiteral("c.bin")}));
    EXPECT_EQ(e.totalBytes, std::numeric_limits<qint64>::max()); // saturates instead of overflowing
    EXPECT_EQ(e.senderAlias, QStringLiteral("Sala"));
    EXPECT_EQ(e.senderFingerprint, QStringLiteral("fp"));
    EXPECT_EQ(e.senderDeviceType, QStringLiteral("desktop"));
    EXPECT_EQ(e.destinationDir, QStringLiteral("/r"));
    EXPECT_EQ(e.error, QStringLiteral("late"));
    EXPECT_EQ(e.outcome, TransferOutcome::timedOut);
    EXPECT_EQ(e.finishedAt, kReadTime);
}
