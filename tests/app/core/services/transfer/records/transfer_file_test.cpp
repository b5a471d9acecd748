/*
 * Checks one file entry of a transfer, its JSON form and the sum of sizes over a map of entries.
 * toJson writes optional keys only when they are set, and fromJson is strict about types, except
 * for the modified time, which is dropped when it cannot be read. Totals skip folders and stop at
 * the limits of 64 bits instead of wrapping.
 */
#include "core/services/transfer/records/transfer_file.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using tembrel::Json;
using tembrel::Timestamp;
using tembrel::TransferFile;
namespace json = tembrel::json;

namespace {

// The text must be valid JSON, so that a throw comes from fromJson and not from a failed parse.
TransferFile read(const char *text)
{
    return TransferFile::fromJson(*json::parse(std::string_view(text)));
}

} // namespace

TEST(TransferFile, WritesPresentKeysInOrder)
{
    TransferFile f;
    f.id = QStringLiteral("f1");
    f.fileName = QStringLiteral("foto.jpg");
    f.size = 1234;
    EXPECT_EQ(json::dump(f.toJson()), R"({"id":"f1","fileName":"foto.jpg","size":1234})");

    f.fileType = QStringLiteral("image/jpeg");
    f.sha256 = QStringLiteral("ab");
    // Set but empty: the key is written as "", unlike an unset optional, which leaves it out.
    f.preview = QString();
    // These microseconds are 14:07:09.123456 UTC on 5 March 2024, so all six decimals have to
    // survive.
    f.modified = Timestamp::fromMicrosecondsSinceEpoch(1'709'647'629'123'456, true);
    f.relativePath = QStringLiteral("viaje/foto.jpg");
    EXPECT_EQ(json::dump(f.toJson()),
              R"({"id":"f1","fileName":"foto.jpg","size":1234,"fileType":"image/jpeg","sha256":"ab","preview":"",)"
              R"("metadata":{"modified":"2024-03-05T14:07:09.123456Z"},"relativePath":"viaje/foto.jpg"})");
    EXPECT_EQ(TransferFile::fromJson(f.toJson()), f);
}

TEST(TransferFile, ModifiedTimeIsLenient)
{
    EXPECT_EQ(read(R"({"id":"a","fileName":"n","size":1,"metadata":{"modified":"2024-03-05T14:07:09Z"}})").modified,
              Timestamp::fromMicrosecondsSinceEpoch(1'709'647'629'000'000, true));
    // A bad time costs only the time: the entry is still read, whether "metadata" or "modified"
    // has the wrong type, is null or is missing.
    for (const char *text : {R"({"id":"a","fileName":"n","size":1,"metadata":{"modified":"ayer"}})",
                             R"({"id":"a","fileName":"n","size":1,"metadata":{"modified":null}})",
                             R"({"id":"a","fileName":"n","size":1,"metadata":{"modified":17}})",
                             R"({"id":"a","fileName":"n","size":1,"metadata":{}})",
                             R"({"id":"a","fileName":"n","size":1,"metadata":"2024-03-05"})",
                             R"({"id":"a","fileName":"n","size":1,"metadata":null})"}) {
        EXPECT_EQ(read(text).modified, std::nullopt) << text;
    }
}

TEST(TransferFile, StrictTypes)
{
    // Zero is a valid size, and null in an optional key reads as if the key were absent.
    const TransferFile minimal = read(R"({"id":"a","fileName":"n","size":0,"fileType":null,"sha256":null})");
    EXPECT_EQ(minimal.fileType, std::nullopt);
    EXPECT_EQ(minimal.sha256, std::nullopt);
    // Id, name and size are required, and null does not stand in for them. 9223372036854775808 is
    // one more than a qint64 can hold and is refused rather than rounded or wrapped.
    for (const char *text :
         {R"({"id":"a","fileName":"n","size":1.5})", R"({"id":"a","fileName":"n","size":"10"})",
          R"({"id":"a","fileName":"n"})", R"({"id":1,"fileName":"n","size":1})", R"({"fileName":"n","size":1})",
          R"({"id":"a","fileName":null,"size":1})", R"({"id":"a","fileName":"n","size":9223372036854775808})",
          R"({"id":"a","fileName":"n","size":1,"relativePath":5})",
          R"({"id":"a","fileName":"n","size":1,"preview":{}})", R"([])"}) {
        EXPECT_THROW(read(text), std::runtime_error) << text;
    }
}

TEST(TransferFile, FolderEntriesAndSaturatingTotals)
{
    tembrel::TransferFileMap files;
    TransferFile folder;
    folder.fileName = QStringLiteral("viaje");
    folder.size = 4096;
    folder.fileType = TransferFile::kDirectoryFileType;
    EXPECT_TRUE(folder.isDirectory());
    files.insert(QStringLiteral("d"), folder);
    TransferFile file;
    file.size = 10;
    files.insert(QStringLiteral("a"), file);
    file.size = 20;
    files.insert(QStringLiteral("b"), file);
    // 10 + 20: the folder's 4096 does not count.
    EXPECT_EQ(tembrel::totalFileBytes(files), 30);

    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    file.size = kMax;
    files.insert(QStringLiteral("c"), file);
    // The 30 already counted would push the sum past the maximum, so it stays there.
    EXPECT_EQ(tembrel::totalFileBytes(files), kMax);
    EXPECT_EQ(tembrel::addSaturating(kMin, -1), kMin);
    // The operands have opposite signs, so the sum fits and must be exact, not clamped.
    EXPECT_EQ(tembrel::addSaturating(kMax, kMin), -1);
}
