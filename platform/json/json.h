#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tembrel {

// Everything a peer or a stored file sees is written with this type: keys keep their insertion order.
using Json = nlohmann::ordered_json;

namespace json {

// Deeper nesting is refused while parsing: copying, comparing or writing such a tree recurses once per level.
inline constexpr int kMaxDepth = 512;

// Parses UTF-8 JSON text. Never throws: text that is not JSON, invalid UTF-8 or nesting deeper than kMaxDepth
// give no value, and `error` (when given) receives the reason.
std::optional<Json> parse(std::string_view text, std::string *error = nullptr);
std::optional<Json> parse(const QByteArray &text, std::string *error = nullptr);

// Compact UTF-8 text with no added white space. Invalid UTF-8 inside strings is replaced by U+FFFD instead of
// failing the write.
std::string dump(const Json &value);
QByteArray dumpBytes(const Json &value);
// The same text as dump(), appended to `out`: a large document can be written part by part, without a tree of
// the whole.
void appendDump(std::string &out, const Json &value);

// Building large objects: `object[key] = ...` looks every key up linearly, and growing an ordered object
// copies every member's tree (its keys are const). Reserve the count, then append members whose keys are known
// to be unique. Look-ups in large objects (`find`) are linear too: walk them once instead.
void reserveMembers(Json &object, std::size_t count);
void appendMember(Json &object, std::string key, Json value);

// The JSON type of a value as error messages name it: "null", "boolean", "integer", "number", "string",
// "array" or "object".
const char *typeName(const Json &value);

// Converts between JSON strings (UTF-8) and Qt text.
Json fromText(const QString &text);
Json fromTextOrNull(const std::optional<QString> &text);
Json fromTextList(const QStringList &texts);

// A value's own typed form, without keys. Every one throws std::runtime_error naming `what` and the type found
// when the value has another JSON type.
QString toText(const Json &value, std::string_view what);
// Integers only: a float, even 2.0, is not an integer, and an integer beyond the int64 range is refused.
qint64 toInt64(const Json &value, std::string_view what);
// The integer a value stands for when it is one (never throws): integers in range, nothing otherwise.
std::optional<qint64> asInt64(const Json &value);
void expectObject(const Json &value, std::string_view what);

// Typed reads of one key of an object (`object` must be an object, else they throw). A missing key and a JSON
// null both read as absent; a present value of another JSON type throws std::runtime_error naming the key.
// `find` is the raw look-up for the callers that tell null from absent: nullptr when the key is missing.
const Json *find(const Json &object, std::string_view key);
bool isAbsent(const Json &object, std::string_view key);
std::optional<QString> optText(const Json &object, std::string_view key);
std::optional<bool> optBool(const Json &object, std::string_view key);
std::optional<qint64> optInt64(const Json &object, std::string_view key);
std::optional<double> optNumber(const Json &object, std::string_view key);
const Json *optObject(const Json &object, std::string_view key);
const Json *optArray(const Json &object, std::string_view key);

// Lenient forms for the readers that treat a value of another type as absent. They never throw; on a value that
// is not an object they read nothing.
std::optional<QString> looseText(const Json &object, std::string_view key);
std::optional<bool> looseBool(const Json &object, std::string_view key);

// Required forms: absent or null throws like a wrong type.
QString requireText(const Json &object, std::string_view key);
qint64 requireInt64(const Json &object, std::string_view key);
const Json &requireObject(const Json &object, std::string_view key);

} // namespace json
} // namespace tembrel
