/*
 * Checks the prepare-upload exchange: the request that announces files, the response that returns
 * a token per file, and the exception for a missing or wrong PIN. Requests and responses are
 * encoded part by part, so their bytes are compared with the dump of the tree from toJson, which
 * serves as the reference. Reading goes the other way through fromRaw and fromJson, where absent
 * keys may take defaults but wrong types throw. File order matters throughout, since the maps keep
 * the order of insertion.
 */
#include "core/services/transfer/records/pin_required_exception.h"
#include "core/services/transfer/records/prepare_upload.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using tembrel::PrepareUploadRequest;
using tembrel::PrepareUploadResponse;
using tembrel::TransferFile;
namespace json = tembrel::json;

TEST(PrepareUploadRequest, EncodesInfoFilesInMapOrderAndCompressed)
{
    PrepareUploadRequest request;
    request.info.alias = QStringLiteral("Sala");
    request.info.deviceType = tembrel::TemDeviceType::desktop;
    request.info.fingerprint = QStringLiteral("fp");
    request.info.port = 54317;
    request.info.protocol = QStringLiteral("http");
    request.info.emoji = QStringLiteral("🦊");
    // "z" goes in before "a", so a map that sorted its keys would change the expected text.
    for (const char *id : {"z", "a"}) {
        TransferFile f;
        f.id = QString::fromLatin1(id);
        f.fileName = QStringLiteral("%1.txt").arg(f.id);
        f.size = 3;
        request.files.insert(f.id, f);
    }
    EXPECT_EQ(request.encode(),
              QByteArray(R"({"info":{"alias":"Sala","version":"1.0","deviceModel":null,"deviceType":"desktop",)"
                         R"("fingerprint":"fp","port":54317,"protocol":"http","emoji":"🦊"},)"
                         R"("files":{"z":{"id":"z","fileName":"z.txt","size":3},)"
                         R"("a":{"id":"a","fileName":"a.txt","size":3}},"compressed":false})"));

    // The way back keeps the files and their order, but not the whole info.
    const PrepareUploadRequest read = PrepareUploadRequest::fromRaw(request.encode());
    EXPECT_EQ(read.files, request.files);
    EXPECT_EQ(read.files.keys(), (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
    EXPECT_EQ(read.info.alias, QStringLiteral("Sala"));
    EXPECT_EQ(read.info.emoji, QString()); // only identity keys are read from a prepare-upload
    EXPECT_FALSE(read.compressed);
}

// The body is written part by part: it must stay the dump of the whole tree, whatever the entries hold.
TEST(PrepareUploadRequest, EncodesTheTextOfItsTree)
{
    PrepareUploadRequest empty;
    empty.compressed = true;
    // An empty file map is still written as an object, not left out.
    EXPECT_EQ(empty.encode(), json::dumpBytes(empty.toJson()));
    EXPECT_TRUE(empty.encode().endsWith(R"("files":{},"compressed":true})"));

    PrepareUploadRequest request;
    request.info.alias = QStringLiteral("Sa\"la\n");
    TransferFile full;
    full.id = QStringLiteral("id \"1\"\\");
    full.fileName = QStringLiteral("ñ\u0001.txt");
    // A negative size is written as it stands; encoding does not check the range.
    full.size = -1;
    full.fileType = QStringLiteral("text/plain");
    full.sha256 = QStringLiteral("ab");
    // An empty text in a set optional counts as present, so the key has to be written.
    full.preview = QString();
    full.modified = tembrel::Timestamp::fromMicrosecondsSinceEpoch(1'709'647'629'123'456, true);
    full.relativePath = QStringLiteral("d/ñ\u0001.txt");
    request.files.insert(full.id, full);
    TransferFile plain;
    plain.id = QStringLiteral("p");
    plain.fileName = QStringLiteral("p");
    // The map key differs from the file's own id, so encode and toJson have to agree on which of
    // them names the entry.
    request.files.insert(QStringLiteral("key/\u00e9"), plain);
    EXPECT_EQ(request.encode(), json::dumpBytes(request.toJson()));
    // In this raw string the backslashes are literal: the quotes, the backslash and the control
    // character come out escaped, while "ñ" stays as UTF-8.
    EXPECT_TRUE(request.encode().contains(R"("files":{"id \"1\"\\":{"id":"id \"1\"\\","fileName":"ñ\u0001.txt")"));
}

// Entries written apart, in parts of any length (none too), join into the body written whole.
TEST(PrepareUploadRequest, EncodesEntriesWrittenInParts)
{
    PrepareUploadRequest request;
    request.info.alias = QStringLiteral("Sala");
    request.compressed = true;
    for (int i = 0; i < 5; ++i) {
        TransferFile file;
        file.id = QStringLiteral("id-%1").arg(i);
        file.fileName = QStringLiteral("ñ \"%1\".txt").arg(i);
        file.size = i;
        file.relativePath = QStringLiteral("d/") + file.fileName;
        request.files.insert(file.id, file);
    }
    // Each number is where a part ends, counted over all entries. {1, 1, 3, 5} gives parts of 1,
    // 0, 2 and 2 entries, so empty parts occur at the start, in the middle and at the end of the
    // lists, and must not leave a stray comma.
    for (const std::vector<int> &ends : std::vector<std::vector<int>>{{5}, {0, 5}, {1, 1, 3, 5}, {2, 4, 5, 5}}) {
        std::vector<QByteArray> parts;
        auto entry = request.files.begin();
        int written = 0;
        for (const int end : ends) {
            tembrel::PrepareUploadEntries part;
            // The iterator and the count carry on from one part to the next, so each entry is
            // written once and in map order.
            for (; written < end; ++written, ++entry)
                part.append(entry->first, entry->second);
            parts.push_back(part.take());
        }
        EXPECT_EQ(PrepareUploadRequest::encode(request.info, parts, request.compressed), request.encode());
    }
    const PrepareUploadRequest none{request.info, {}, false};
    // No parts at all must read the same as a request without files.
    EXPECT_EQ(PrepareUploadRequest::encode(request.info, {}, false), none.encode());
}

TEST(PrepareUploadRequest, ReadsTheMapKeyAsFileIdAndDefaults)
{
    // The entry is found under "k1" while the file keeps "other" as its own id, and a null
    // "compressed" counts as false.
    const auto read = PrepareUploadRequest::fromRaw(
        QByteArray(R"({"info":{},"files":{"k1":{"id":"other","fileName":"n","size":1}},"compressed":null})"));
    ASSERT_EQ(read.files.size(), 1);
    ASSERT_NE(read.files.find(QStringLiteral("k1")), nullptr);
    EXPECT_EQ(read.files.find(QStringLiteral("k1"))->id, QStringLiteral("other"));
    EXPECT_FALSE(read.compressed);
    EXPECT_EQ(read.info.alias, QStringLiteral("Unknown"));

    // A missing "files" and a null one are both accepted and leave the map empty.
    EXPECT_TRUE(PrepareUploadRequest::fromRaw(QByteArray(R"({"info":{}})")).files.isEmpty());
    EXPECT_TRUE(PrepareUploadRequest::fromRaw(QByteArray(R"({"info":{},"files":null,"compressed":true})")).compressed);
}

// The entries are read one by one as the text comes; what they give is still what the whole tree holds.
TEST(PrepareUploadRequest, ReadsEntriesAsTheWholeTreeHoldsThem)
{
    // A repeated id keeps its first place and its last value, even after a value that is no file; "files" inside
    // "info" is not the file map; a repeated "files" replaces the one before.
    const auto read = PrepareUploadRequest::fromRaw(
        QByteArray(R"({"files":{"old":{"id":"old","fileName":"o","size":1}},"info":{"files":{"x":1}},"files":{)"
                   R"("b":{"id":"b","fileName":"b","size":1},"a":"no file","b":{"id":"b2","fileName":"b","size":2},)"
                   R"("a":{"id":"a","fileName":"a","size":3}}})"));
    // "old" went with the first "files". In the second, "b" takes the first place and "a" the
    // next, although "a" first came with a text; the later values then fill those places.
    EXPECT_EQ(read.files.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(read.files.find(QStringLiteral("b"))->id, QStringLiteral("b2"));
    EXPECT_EQ(read.files.find(QStringLiteral("a"))->size, 3);
    // The last "files" counts even when it is null, so the file read before it is dropped.
    EXPECT_TRUE(PrepareUploadRequest::fromRaw(
                    QByteArray(R"({"info":{},"files":{"a":{"id":"a","fileName":"a","size":3}},"files":null})"))
                    .files.isEmpty());

    // An id whose last value is no file fails the body, and so does nesting deeper than JSON is read anywhere.
    EXPECT_THROW(PrepareUploadRequest::fromRaw(
                     QByteArray(R"({"info":{},"files":{"a":{"id":"a","fileName":"a","size":3},"a":[]}})")),
                 std::runtime_error);
    // The arrays alone reach the limit, and the two objects around them push the nesting past it.
    const QByteArray deep =
        R"({"info":{},"files":{"a":)" + QByteArray(json::kMaxDepth, '[') + QByteArray(json::kMaxDepth, ']') + "}}";
    EXPECT_THROW(PrepareUploadRequest::fromRaw(deep), std::runtime_error);
}

TEST(PrepareUploadRequest, FailuresThrow)
{
    // "info" must be there and be an object. "files" and "compressed" may be missing or null, but
    // any other wrong type fails the whole body, as does a fractional size inside an entry.
    for (const char *body :
         {"", "not json", "[]", R"({"files":{}})", R"({"info":null})", R"({"info":"Sala"})",
          R"({"info":{},"files":[]})", R"({"info":{},"files":{"a":{"id":"a","fileName":"n","size":1.5}}})",
          R"({"info":{},"compressed":"yes"})", R"({"info":{"alias":7}})"}) {
        EXPECT_THROW(PrepareUploadRequest::fromRaw(QByteArray(body)), std::runtime_error) << body;
    }
}

TEST(PrepareUploadResponse, WritesAndReadsTokens)
{
    PrepareUploadResponse response;
    response.sessionId = QStringLiteral("s1");
    // Inserted out of alphabetical order, to show that the answer keeps the order of the map.
    response.files.insert(QStringLiteral("b"), QStringLiteral("tb"));
    response.files.insert(QStringLiteral("a"), QStringLiteral("ta"));
    EXPECT_EQ(json::dump(response.toJson()), R"({"sessionId":"s1","files":{"b":"tb","a":"ta"}})");
    EXPECT_EQ(response.encode(), json::dumpBytes(response.toJson()));
    // Written part by part, the answer stays the dump of its tree whatever the sender's ids hold.
    for (const QString &id : {QStringLiteral("id \"1\"\\"), QStringLiteral("ñ\u0001/é"), QString()}) {
        // The session id holds a quote as well, so escaping is checked outside the map too; the
        // last id tried is empty, which is still a valid key.
        PrepareUploadResponse odd{QStringLiteral("s\"2"), {}};
        odd.files.insert(id, QStringLiteral("t"));
        EXPECT_EQ(odd.encode(), json::dumpBytes(odd.toJson())) << id.toStdString();
    }
    // A response with nothing set still writes both keys.
    EXPECT_EQ(PrepareUploadResponse{}.encode(), QByteArray(R"({"sessionId":"","files":{}})"));
    const auto read = PrepareUploadResponse::fromJson(response.toJson());
    EXPECT_EQ(read.sessionId, response.sessionId);
    EXPECT_EQ(read.files, response.files);

    EXPECT_TRUE(
        PrepareUploadResponse::fromJson(*json::parse(std::string_view(R"({"sessionId":"s"})"))).files.isEmpty());
    // The session id is required and must be a text, each token must be a text, and "files" must
    // be an object; only leaving "files" out is allowed.
    for (const char *text : {R"({"files":{}})", R"({"sessionId":1})", R"({"sessionId":"s","files":{"a":1}})",
                             R"({"sessionId":"s","files":[]})"}) {
        EXPECT_THROW(PrepareUploadResponse::fromJson(*json::parse(std::string_view(text))), std::runtime_error) << text;
    }
}

TEST(PinRequiredException, Texts)
{
    // The flag picks the text: true says that the PIN was wrong, false that the device asks for
    // one.
    const tembrel::PinRequiredException refused(QStringLiteral("Sala"), true);
    EXPECT_EQ(refused.text(), QStringLiteral("PIN incorrecto para Sala"));
    EXPECT_STREQ(refused.what(), "PIN incorrecto para Sala");
    EXPECT_TRUE(refused.wrongPin());
    const tembrel::PinRequiredException missing(QStringLiteral("Cocina ñ"), false);
    EXPECT_EQ(missing.text(), QStringLiteral("Cocina ñ requiere un PIN"));
    // what() carries the same text as UTF-8, so a device name with "ñ" comes through unchanged.
    EXPECT_STREQ(missing.what(), "Cocina ñ requiere un PIN");
    EXPECT_EQ(missing.deviceName(), QStringLiteral("Cocina ñ"));
}
