/*
 * Pins down the JSON layer from both ends: text goes through parse and is compared with dump, and
 * typed reads are tried on objects that hold the wrong kinds of value. The reads come in families
 * that differ in strictness: opt reads return nothing for an absent or null member and throw for
 * another type, require reads also throw when there is nothing, and loose reads return nothing in
 * both cases. Parsing reports failure through an empty result and an error text instead of an
 * exception. Most tests get their input through the parsed helper.
 */
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using tembrel::Json;
namespace json = tembrel::json;

namespace {

Json parsed(std::string_view text)
{
    // A parse failure is recorded with its text and error but does not stop the test, so a null
    // Json is returned to let the remaining checks run.
    std::string error;
    auto value = json::parse(text, &error);
    EXPECT_TRUE(value) << text << ": " << error;
    return value ? *value : Json();
}

} // namespace

TEST(Json, KeysKeepInsertionOrderAndOutputIsCompact)
{
    Json object;
    object["zeta"] = 1;
    object["alpha"] = "a";
    object["mid"] = nullptr;
    object["list"] = Json::array({true, 1.5});
    EXPECT_EQ(json::dump(object), R"({"zeta":1,"alpha":"a","mid":null,"list":[true,1.5]})");

    const Json reread = parsed(R"({ "b" : 1, "a" : 2, "c" : 3 })");
    EXPECT_EQ(json::dump(reread), R"({"b":1,"a":2,"c":3})");
}

TEST(Json, WritesUtf8AndReplacesInvalidSequences)
{
    EXPECT_EQ(json::dumpBytes(json::fromText(QStringLiteral("envío ✓ 😀"))), QByteArray("\"envío ✓ 😀\""));
    // 0xFF can never occur in UTF-8, and 0xC3 opens a two-byte sequence that the end of the string
    // cuts off; each becomes U+FFFD, the bytes EF BF BD. The literal is split because the b would
    // otherwise be read as one more hex digit of the escape.
    EXPECT_EQ(json::dump(Json(std::string("a\xff"
                                          "b\xc3"))),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
}

TEST(Json, ParseNeverThrows)
{
    // The last two inputs are well-formed apart from their bytes: 0xFF is no UTF-8, and the "("
    // after 0xC3 is not a continuation byte. Unlike dump, which replaces such bytes, parse refuses
    // them.
    for (const std::string_view bad :
         {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1} x", "\"\xff\"", "{\"a\":\"\xc3(\"}"}) {
        std::string error;
        EXPECT_FALSE(json::parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Json, RefusesNestingDeeperThanTheLimit)
{
    // Gives depth opening brackets followed by as many closing ones, so nested(2) is "[[]]".
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(json::kMaxDepth)));
    std::string error;
    EXPECT_FALSE(json::parse(nested(json::kMaxDepth + 1), &error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;
    // Far past the limit, the input must still be refused in the ordinary way; a parser that
    // recursed once per bracket could run out of stack here.
    EXPECT_FALSE(json::parse(nested(2'000'000)));
    // Brackets inside strings, escaped quotes included, do not count.
    EXPECT_TRUE(json::parse("[\"\\\"" + std::string(1000, '[') + "\"]"));
}

TEST(Json, IntegerReadsRefuseFloatsAndOtherTypes)
{
    // "whole" has an integral value but is written as 2.0, so it counts as a float and is refused
    // like 1.5. The text "10" and the flag are not converted either.
    const Json object = parsed(R"({"size":1.5,"whole":2.0,"text":"10","flag":true,"n":42})");
    EXPECT_EQ(json::optInt64(object, "n"), 42);
    for (const char *key : {"size", "whole", "text", "flag"})
        EXPECT_THROW(json::optInt64(object, key), std::runtime_error) << key;
    try {
        json::requireInt64(object, "size");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "\"size\" must be an integer, not number");
    }
    // The opposite direction is allowed: a number read accepts the integer 42 and gives 42.0.
    EXPECT_EQ(json::optNumber(object, "size"), 1.5);
    EXPECT_EQ(json::optNumber(object, "n"), 42.0);
}

TEST(Json, Int64Limits)
{
    // "over" and "under" lie one past each end of qint64. They must neither wrap nor be rounded to
    // the limit: optInt64 throws, while asInt64 answers with nullopt.
    const Json object = parsed(R"({"max":9223372036854775807,"min":-9223372036854775808,)"
                               R"("over":9223372036854775808,"under":-9223372036854775809})");
    EXPECT_EQ(json::optInt64(object, "max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(json::optInt64(object, "min"), std::numeric_limits<qint64>::min());
    EXPECT_THROW(json::optInt64(object, "over"), std::runtime_error);
    EXPECT_THROW(json::optInt64(object, "under"), std::runtime_error);
    EXPECT_EQ(json::asInt64(object["over"]), std::nullopt);
    EXPECT_EQ(json::asInt64(object["max"]), std::numeric_limits<qint64>::max());
}

TEST(Json, AbsentNullAndWrongType)
{
    const Json object = parsed(R"({"name":"Sala","none":null,"count":3,"on":false,"obj":{},"list":[]})");
    EXPECT_EQ(json::optText(object, "name"), QStringLiteral("Sala"));
    EXPECT_EQ(json::optText(object, "none"), std::nullopt);
    EXPECT_EQ(json::optText(object, "missing"), std::nullopt);
    // A null member counts as absent for the typed reads, but find still returns a pointer to it.
    // Only find tells a null member from a missing one.
    EXPECT_TRUE(json::isAbsent(object, "none"));
    EXPECT_NE(json::find(object, "none"), nullptr);
    EXPECT_EQ(json::find(object, "missing"), nullptr);
    EXPECT_THROW(json::optText(object, "count"), std::runtime_error);
    EXPECT_EQ(json::optBool(object, "on"), false);
    EXPECT_THROW(json::optBool(object, "name"), std::runtime_error);
    EXPECT_NE(json::optObject(object, "obj"), nullptr);
    EXPECT_THROW(json::optObject(object, "list"), std::runtime_error);
    EXPECT_NE(json::optArray(object, "list"), nullptr);
    EXPECT_EQ(json::optArray(object, "none"), nullptr);
    EXPECT_THROW(json::requireText(object, "none"), std::runtime_error);
    EXPECT_THROW(json::requireObject(object, "missing"), std::runtime_error);
    // Looking up a name in something that is not an object is an error, not a missing member.
    EXPECT_THROW(json::find(Json::array(), "name"), std::runtime_error);
}

TEST(Json, LooseReadsTreatOtherTypesAsAbsent)
{
    const Json object = parsed(R"({"name":"Sala","count":3,"on":true,"none":null})");
    EXPECT_EQ(json::looseText(object, "name"), QStringLiteral("Sala"));
    // The same read through optText would throw, since count holds a number.
    EXPECT_EQ(json::looseText(object, "count"), std::nullopt);
    EXPECT_EQ(json::looseText(object, "none"), std::nullopt);
    EXPECT_EQ(json::looseBool(object, "on"), true);
    EXPECT_EQ(json::looseBool(object, "name"), std::nullopt);
    EXPECT_EQ(json::looseText(Json::array(), "name"), std::nullopt);
}

TEST(Json, RepeatedKeysKeepTheLastValueAtTheFirstPlace)
{
    EXPECT_EQ(json::dump(parsed(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");

    // Past the size where keys are indexed, the meaning is the same.
    std::string text = "{";
    std::string expected = "{";
    for (int i = 0; i < 100; ++i) {
        const std::string member = "\"k" + std::to_string(i) + "\":";
        text += member + std::to_string(i) + ",";
        // Expects each key at its first place with its last value: k5 shows "last" although two
        // repeats follow, and k90 changes from a number to an array. Every member is added with a
        // trailing comma, and the final one is overwritten by the closing brace below.
        expected += member +
                    (i == 5 ? std::string("\"last\"") : (i == 90 ? std::string("[{\"x\":1}]") : std::to_string(i))) +
                    ",";
    }
    text += "\"k5\":\"first again\",\"k90\":[{\"x\":1}],\"k5\":\"last\"}";
    expected.back() = '}';
    EXPECT_EQ(json::dump(parsed(text)), expected);
}

TEST(Json, NestedContainersLandWhereTheyBelong)
{
    // The text is already in compact form, so parsing and dumping it must give back exactly the
    // same characters; a container attached to the wrong parent would show up as a difference.
    const std::string text = R"({"a":[1,{"b":[[],{}],"c":null},[2,[3]]],"d":{"e":{"f":"g"}},"h":"i"})";
    EXPECT_EQ(json::dump(parsed(text)), text);
    EXPECT_EQ(json::dump(parsed("[[[]],[{}],\"s\"]")), "[[[]],[{}],\"s\"]");
    EXPECT_EQ(json::dump(parsed("  7 ")), "7");
}

TEST(Json, AppendMemberBuildsInOrder)
{
    Json object = Json::object();
    json::appendMember(object, "z", 1);
    json::appendMember(object, "a", Json::array());
    EXPECT_EQ(json::dump(object), R"({"z":1,"a":[]})");
    EXPECT_EQ(json::find(object, "a")->size(), 0u);
}
