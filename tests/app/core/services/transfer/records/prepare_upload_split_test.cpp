/*
 * Checks that a prepare-upload body read in shares ends up the same as one read whole.
 * splitPrepareUpload cuts the text into a skeleton and shares of the file map, readEntryShare
 * reads each share, and assembleSplitRequest joins them again in share order. A step may also give
 * nothing, which leaves the body to the whole read. The first test runs both paths over a table of
 * bodies and compares requests or failure texts; the second pins how entries are dealt out.
 */
#include "core/services/transfer/records/prepare_upload_split.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using tembrel::PrepareUploadReader;
using tembrel::PrepareUploadRequest;
namespace json = tembrel::json;

namespace {

// What a read gives: the request, or the text of its failure.
struct Outcome
{
    std::optional<PrepareUploadRequest> request;
    std::string failure;
};

// The reference result: a failure is kept as its text, so that both paths can be compared as plain
// values.
Outcome wholeRead(const QByteArray &text)
{
    try {
        return {PrepareUploadRequest::fromRaw(text), {}};
    } catch (const std::exception &error) {
        return {std::nullopt, error.what()};
    }
}

// The read in shares, as the receive server runs it on its workers; nothing when the body is left to the whole read.
std::optional<Outcome> splitRead(const QByteArray &text, int shares)
{
    // A minimum of one entry per share lets even the tiny bodies of the table be cut.
    std::optional<tembrel::PrepareUploadSplit> split = tembrel::splitPrepareUpload(text, shares, 1);
    if (!split)
        return std::nullopt;
    std::vector<PrepareUploadReader::Entries> entries;
    for (const tembrel::PrepareUploadSplit::Share share : split->shares) {
        std::optional<PrepareUploadReader::Entries> read = tembrel::readEntryShare(text, share);
        if (!read)
            return std::nullopt;
        // Share order must be kept: the first place and the last value of a repeated id both
        // depend on it.
        entries.push_back(std::move(*read));
    }
    try {
        std::optional<PrepareUploadRequest> request =
            tembrel::assembleSplitRequest(split->skeleton, std::move(entries));
        if (!request)
            return std::nullopt;
        // An exception is a real answer about the body and is kept, unlike an empty result, which
        // only hands the body over to the whole read.
        return Outcome{std::move(request), {}};
    } catch (const std::exception &error) {
        return Outcome{std::nullopt, error.what()};
    }
}

// Neither text is escaped, so the cases can pass raw JSON escapes, braces and commas straight into
// the body.
QByteArray entry(const char *id, const char *name, int size)
{
    return QByteArray("\"") + id + R"(":{"id":")" + id + R"(","fileName":")" + name + R"(","size":)" +
           QByteArray::number(size) + "}";
}

// Entries are joined with single commas, so an entry that brings its own comma yields the
// malformed lists of the table.
QByteArray body(const QList<QByteArray> &entries)
{
    return R"({"info":{"alias":"Sala","fingerprint":"fp"},"files":{)" + entries.join(',') + R"(},"compressed":true})";
}

struct Case
{
    const char *name;
    QByteArray text;
    bool cut; // read in shares; otherwise left to the whole read
};

} // namespace

// Whatever the body, a read in shares gives exactly what the whole read gives, or leaves the body to it.
TEST(PrepareUploadSplit, ReadsInSharesWhatTheWholeReadGives)
{
    QList<QByteArray> many;
    for (int i = 0; i < 9; ++i)
        many.append(entry(qPrintable(QStringLiteral("f%1").arg(i)), "n.bin", i));
    // In the repeated id case six entries go to four shares, at most two in each. The second "a"
    // is the fourth entry, so it falls in a later share than the first, and the join has to settle
    // the repeat.
    const QList<Case> cases{
        {"plain entries", body(many), true},
        {"separators inside texts",
         body(
             {entry(R"(a,\"}{)", "x,}.txt", 1), entry("b", R"(q\\\",{)", 2), entry("c", "]],", 3), entry("d", "d", 4)}),
         true},
        {"blanks around everything",
         " {\n \"info\" : { } ,\r\n\t\"files\" : { " + entry("a", "a", 1) + " ,\n " + entry("b", "b", 2) + " , " +
             entry("c", "c", 3) + " } } ",
         true},
        {"a repeated id across shares keeps its first place and its last value",
         body({entry("a", "a", 1), R"("x":"no file")", entry("b", "b", 2), entry("a", "a2", 5), entry("c", "c", 3),
               entry("x", "x", 6)}),
         true},
        {"an id whose last value is no file fails the body",
         body({entry("a", "a", 1), entry("b", "b", 2), entry("c", "c", 3), R"("a":[])"}), true},
        {"\"files\" inside \"info\" is not the file map",
         R"({"info":{"files":{"x":1,"y":2}},"files":{)" + entry("a", "a", 1) + "," + entry("b", "b", 2) + "}}", true},
        {"a trailing comma", body({entry("a", "a", 1), entry("b", "b", 2), entry("c", "c", 3) + ","}), false},
        {"two commas in a row", body({entry("a", "a", 1), entry("b", "b", 2) + ",", entry("c", "c", 3)}), false},
        {"a leading comma", body({"," + entry("a", "a", 1), entry("b", "b", 2)}), false},
        {"a top-level key with escapes",
         R"({"info":{},"fil\u0065s":{)" + entry("a", "a", 1) + "," + entry("b", "b", 2) + "}}", false},
        {"\"files\" twice",
         R"({"info":{},"files":{)" + entry("a", "a", 1) + "," + entry("b", "b", 2) + R"(},"files":{}})", false},
        {"\"files\" no object", R"({"info":{},"files":[)" + entry("a", "a", 1) + "]}", false},
        {"text after the body", body({entry("a", "a", 1), entry("b", "b", 2)}) + " {}", false},
        {"not one object", "[" + body({entry("a", "a", 1), entry("b", "b", 2)}) + "]", false},
        {"an unterminated text", R"({"info":{},"files":{"a":{"id":"a,"b":1})", false},
        {"nesting deeper than JSON is read",
         body({entry("a", "a", 1), R"("b":)" + QByteArray(json::kMaxDepth, '[') + QByteArray(json::kMaxDepth, ']')}),
         false},
        {"one entry", body({entry("a", "a", 1)}), false},
    };
    for (const Case &sample : cases) {
        SCOPED_TRACE(sample.name);
        const Outcome whole = wholeRead(sample.text);
        const std::optional<Outcome> split = splitRead(sample.text, 4);
        // Checked first, so that a body quietly left to the whole read cannot pass for one whose
        // shares agreed.
        ASSERT_EQ(split.has_value(), sample.cut);
        if (!split)
            continue;
        // Both texts are empty on success; on failure even the wording has to match.
        EXPECT_EQ(split->failure, whole.failure);
        ASSERT_EQ(split->request.has_value(), whole.request.has_value());
        if (!whole.request)
            continue;
        EXPECT_EQ(split->request->info, whole.request->info);
        EXPECT_EQ(split->request->files, whole.request->files);
        // Comparing the keys as a list pins their order too.
        EXPECT_EQ(split->request->files.keys(), whole.request->files.keys());
        EXPECT_EQ(split->request->compressed, whole.request->compressed);
    }
}

// The shares differ by one entry at most, and there are never more than asked for or than entries allow.
TEST(PrepareUploadSplit, SharesAreEven)
{
    QList<QByteArray> entries;
    for (int i = 0; i < 10; ++i)
        entries.append(entry(qPrintable(QStringLiteral("f%1").arg(i)), "n", i));
    const QByteArray text = body(entries);
    const auto countIn = [&](const tembrel::PrepareUploadSplit::Share share) {
        return tembrel::readEntryShare(text, share)->files.size();
    };
    const std::optional<tembrel::PrepareUploadSplit> four = tembrel::splitPrepareUpload(text, 4, 1);
    ASSERT_TRUE(four);
    std::vector<qsizetype> counts;
    for (const auto share : four->shares)
        counts.push_back(countIn(share));
    // Ten entries over four shares give two each, and the two left over go to the first shares.
    EXPECT_EQ(counts, (std::vector<qsizetype>{3, 3, 2, 2}));
    // The skeleton is the body with its entries taken out: the "files" object stays, empty.
    EXPECT_EQ(four->skeleton, body({}));

    const std::optional<tembrel::PrepareUploadSplit> fewer = tembrel::splitPrepareUpload(text, 8, 4);
    ASSERT_TRUE(fewer);
    // With at least four entries per share, ten entries allow only two shares, although eight were
    // asked for.
    EXPECT_EQ(fewer->shares.size(), 2u);
    // With at least six per share only one share would be left, and that is no split, just as when
    // one share is asked for.
    EXPECT_FALSE(tembrel::splitPrepareUpload(text, 8, 6));
    EXPECT_FALSE(tembrel::splitPrepareUpload(text, 1, 1));
}
