// The prepare-upload answer read in one pass into the announced files' tokens, against the reading of its whole tree.
#include "core/services/transfer/records/prepare_upload.h"
#include "core/services/transfer/send/prepared_upload.h"
#include "platform/errors/state_error.h"
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using tembrel::PreparedUpload;
using tembrel::PrepareUploadResponse;
using tembrel::readPreparedUpload;
using tembrel::StateError;
namespace json = tembrel::json;

namespace {

const std::vector<QString> kAnnounced{QStringLiteral("a"), QStringLiteral("b")};
const std::string kNotJson = "prepare-upload answer is not a JSON object";

// What a reading gave: the session and the announced files' tokens in their order, or why it failed.
struct Reading
{
    std::string sessionId;
    std::vector<std::string> tokens;
    std::string runtimeError; // std::runtime_error: the answer is not the JSON it must be
    std::string stateError;   // StateError: a value no receiver of ours would send, or a token missing

    bool ok() const { return runtimeError.empty() && stateError.empty(); }
};

Reading onePass(const std::string &text, const std::vector<QString> &fileIds = kAnnounced)
{
    Reading reading;
    try {
        const PreparedUpload prepared = readPreparedUpload(QByteArray::fromStdString(text), fileIds);
        reading.sessionId = prepared.sessionId.toStdString();
        EXPECT_EQ(prepared.entries.size(), fileIds.size());
        for (size_t i = 0; i < prepared.entries.size(); ++i) {
            EXPECT_EQ(prepared.entries[i].fileId, fileIds[i]);
            reading.tokens.push_back(prepared.entries[i].token.toStdString());
        }
    } catch (const StateError &error) {
        reading.stateError = error.message().toStdString();
    } catch (const std::runtime_error &error) {
        reading.runtimeError = error.what();
    }
    return reading;
}

// The whole tree parsed and read as PrepareUploadResponse: its reasons for a text that is not the answer's JSON,
// else the session and the token of each announced file that has one (none for one that has not).
struct TreeReading
{
    std::string error;
    std::string sessionId;
    std::vector<std::optional<std::string>> tokens;
};

TreeReading treeOf(const std::string &text, const std::vector<QString> &fileIds = kAnnounced)
{
    TreeReading reading;
    std::string reason;
    const std::optional<tembrel::Json> parsed = json::parse(std::string_view(text), &reason);
    if (!parsed || !parsed->is_object()) {
        reading.error = kNotJson + (reason.empty() ? "" : ": " + reason);
        return reading;
    }
    try {
        const PrepareUploadResponse response = PrepareUploadResponse::fromJson(*parsed);
        reading.sessionId = response.sessionId.toStdString();
        for (const QString &fileId : fileIds) {
            const QString *token = response.files.find(fileId);
            reading.tokens.push_back(token ? std::optional(token->toStdString()) : std::nullopt);
        }
    } catch (const std::runtime_error &error) {
        reading.error = error.what();
    }
    return reading;
}

// The one-pass reading means what the tree's does: the same failure where the tree is not the answer's JSON, the
// same session and tokens where it is, and a missing token only where the tree has none.
void expectTheTreesMeaning(const std::string &text, const Reading &read,
                           const std::vector<QString> &fileIds = kAnnounced)
{
    const TreeReading tree = treeOf(text, fileIds);
    if (!tree.error.empty()) {
        EXPECT_EQ(read.runtimeError, tree.error) << text;
        return;
    }
    EXPECT_EQ(read.runtimeError, "") << text;
    if (!read.ok())
        return;
    EXPECT_EQ(read.sessionId, tree.sessionId) << text;
    for (size_t i = 0; i < fileIds.size(); ++i)
        EXPECT_EQ(std::optional(read.tokens[i]), tree.tokens[i]) << text;
}

std::string nested(int levels, const std::string &inside)
{
    return std::string(static_cast<size_t>(levels), '[') + inside + std::string(static_cast<size_t>(levels), ']');
}

struct Case
{
    std::string text;
    // Exactly one of: the tokens of "a" and "b" (the session is "s"), a runtime error, a StateError.
    std::vector<std::string> tokens;
    std::string runtimeError;
    std::string stateError;
};

const std::string kDeeperThanAllowed = kNotJson + ": JSON nested deeper than 512 levels";

} // namespace

TEST(PreparedUpload, ReadsAnswersAsTheirTree)
{
    const std::string longValue(300, 'x');
    const std::vector<Case> cases{
        // Tokens in the order announced, in another order, among keys that were not announced.
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"}})", {"ta", "tb"}},
        {R"({"files":{"x":"tx","b":"tb","a":"ta"},"other":[1,{"files":{"a":"no"}}],"sessionId":"s"})", {"ta", "tb"}},
        {R"({"sessionId":"s","nested":{"sessionId":"no","files":{"a":"no"}},"files":{"a":"ta","b":"tb"}})",
         {"ta", "tb"}},
        // A repeated key takes its last value; a later "files" replaces all an earlier one gave.
        {R"({"sessionId":1,"sessionId":"s","files":{"a":1,"b":"tb","a":"ta"}})", {"ta", "tb"}},
        {R"({"sessionId":"s","files":{"a":"old","b":"old"},"files":{"a":"ta","b":"tb"}})", {"ta", "tb"}},
        {R"({"sessionId":"s","files":[],"files":{"a":"ta","b":"tb"}})", {"ta", "tb"}},
        {R"({"sessionId":"s","files":{"x":{"deep":[1]},"a":"ta","b":"tb","x":"fine"}})", {"ta", "tb"}},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"},"files":null})",
         {},
         {},
         "prepare-upload response missing token for fileId=a"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"},"files":{"b":"tb"}})",
         {},
         {},
         "prepare-upload response missing token for fileId=a"},
        // Values of the wrong type: the first in the order of "files" is named, announced or not.
        {R"({"sessionId":"s","files":{"a":"ta","b":{"t":"x"}}})",
         {},
         R"(the token of "b" must be a string, not object)"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb","x":null}})",
         {},
         R"(the token of "x" must be a string, not null)"},
        {R"({"sessionId":"s","files":{"a":"ta","b":2,"x":true,"a":[1]}})",
         {},
         R"(the token of "a" must be a string, not array)"},
        {R"({"sessionId":"s","files":{"x":1.5,"a":"ta","b":"tb"},"files":{"a":"ta","b":-1}})",
         {},
         R"(the token of "b" must be a string, not integer)"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"},"files":"all"})",
         {},
         R"("files" must be an object, not string)"},
        {R"({"files":{"a":"ta","b":"tb"}})", {}, R"("sessionId" is missing)"},
        {R"({"sessionId":null,"files":{"a":"ta","b":"tb"}})", {}, R"("sessionId" is missing)"},
        {R"({"sessionId":"s","sessionId":7,"files":{"a":"ta","b":"tb"}})",
         {},
         R"("sessionId" must be a string, not integer)"},
        {R"({"sessionId":{"id":"s"},"files":{"a":1}})", {}, R"("sessionId" must be a string, not object)"},
        // Tokens missing, and values no receiver of ours sends.
        {R"({"sessionId":"s","files":{"a":"ta"}})", {}, {}, "prepare-upload response missing token for fileId=b"},
        {R"({"sessionId":"s"})", {}, {}, "prepare-upload response missing token for fileId=a"},
        {R"({"sessionId":"s","files":null})", {}, {}, "prepare-upload response missing token for fileId=a"},
        {R"({"sessionId":"s","files":{"A":"ta","b":"tb"}})",
         {},
         {},
         "prepare-upload response missing token for fileId=a"},
        {R"({"sessionId":"s","files":{"a":"","b":"tb"}})",
         {},
         {},
         "prepare-upload response has an unusable token for fileId=a"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"t\u0001"}})",
         {},
         {},
         "prepare-upload response has an unusable token for fileId=b"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"t\u0085"}})",
         {},
         {},
         "prepare-upload response has an unusable token for fileId=b"},
        {R"({"sessionId":"s","files":{"a":"t\u009f","b":"tb"}})",
         {},
         {},
         "prepare-upload response has an unusable token for fileId=a"},
        {R"({"sessionId":"s","files":{"a":"t\u00a0","b":"t\u007e"}})", {"t\u00a0", "t~"}},
        {R"({"sessionId":"s","files":{"a":"ta","b":")" + longValue + R"("}})",
         {},
         {},
         "prepare-upload response has an unusable token for fileId=b"},
        {R"({"sessionId":"a\nb","files":{"a":"ta","b":"tb"}})",
         {},
         {},
         "prepare-upload response has an unusable sessionId"},
        {R"({"sessionId":"","files":{}})", {}, {}, "prepare-upload response has an unusable sessionId"},
        // Text that is not a JSON object, or nested deeper than a tree may be.
        {"[]", {}, kNotJson},
        {R"("s")", {}, kNotJson},
        {"", {}, "*"},
        {R"({"sessionId":"s","files":{"a":"ta")", {}, "*"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"}} x)", {}, "*"},
        {"{\"sessionId\":\"s\",\"files\":{\"a\":\"t\xff\",\"b\":\"tb\"}}", {}, "*"},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"},"x":)" + nested(511, "1") + "}", {"ta", "tb"}},
        {R"({"sessionId":"s","files":{"a":"ta","b":"tb"},"x":)" + nested(512, "1") + "}", {}, kDeeperThanAllowed},
        {R"({"sessionId":"s","files":{"a":"ta","b":)" + nested(511, "") + "}}", {}, kDeeperThanAllowed},
    };
    for (const Case &c : cases) {
        const Reading read = onePass(c.text);
        if (!c.tokens.empty()) {
            EXPECT_TRUE(read.ok()) << c.text << "\n" << read.runtimeError << read.stateError;
            EXPECT_EQ(read.sessionId, "s") << c.text;
            EXPECT_EQ(read.tokens, c.tokens) << c.text;
        } else if (c.runtimeError == "*") {
            EXPECT_TRUE(read.runtimeError.starts_with(kNotJson + ": ")) << c.text << "\n" << read.runtimeError;
        } else {
            EXPECT_EQ(read.runtimeError, c.runtimeError) << c.text;
            EXPECT_EQ(read.stateError, c.stateError) << c.text;
        }
        expectTheTreesMeaning(c.text, read);
    }
}

// A receiver's own answer of many files, its keys in the order announced and shuffled among keys not announced.
TEST(PreparedUpload, ReadsTheTokensOfManyFilesInAnyOrder)
{
    constexpr int kFiles = 3000;
    std::vector<QString> fileIds;
    PrepareUploadResponse response;
    response.sessionId = QStringLiteral("session-1");
    for (int i = 0; i < kFiles; ++i) {
        fileIds.push_back(QStringLiteral("file-%1-ñ").arg(i));
        response.files.insert(fileIds.back(), QStringLiteral("token-%1").arg(i));
    }
    const std::string inOrder = json::dump(response.toJson());

    std::vector<QString> shuffled = fileIds;
    for (int i = 0; i < kFiles / 10; ++i)
        shuffled.push_back(QStringLiteral("other-%1").arg(i));
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    PrepareUploadResponse mixed;
    mixed.sessionId = response.sessionId;
    for (const QString &fileId : shuffled)
        mixed.files.insert(fileId, QStringLiteral("token-of-") + fileId);
    const std::string anyOrder = json::dump(mixed.toJson());

    for (const std::string &text : {inOrder, anyOrder}) {
        const Reading read = onePass(text, fileIds);
        ASSERT_TRUE(read.ok()) << read.runtimeError << read.stateError;
        EXPECT_EQ(read.sessionId, "session-1");
        expectTheTreesMeaning(text, read, fileIds);
    }
    EXPECT_EQ(onePass(inOrder, fileIds).tokens[kFiles - 1], "token-2999");
    EXPECT_EQ(onePass(anyOrder, fileIds).tokens[kFiles - 1], "token-of-file-2999-ñ");
}
