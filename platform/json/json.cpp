/*
 * Parses and writes JSON text and reads typed values out of the tree. parse() feeds the library's
 * SAX parser into a DomBuilder and reports failure by returning no value, while the typed reads
 * throw std::runtime_error. Those reads are layered: find() looks a key up, present() folds null
 * into missing, the opt functions add a type check, and the require functions turn absence into an
 * error. The loose functions test the type first and so return nothing where the others throw.
 */
#include "platform/json/json.h"

#include "platform/json/dom_builder.h"

#include <limits>
#include <stdexcept>

namespace tembrel::json {
namespace {

std::string quoted(std::string_view key)
{
    std::string out;
    out.reserve(key.size() + 2);
    out += '"';
    out += key;
    out += '"';
    return out;
}

// For key port holding a string, optInt64() ends here with: "port" must be an integer, not string.
[[noreturn]] void throwType(std::string_view what, const char *expected, const Json &found)
{
    throw std::runtime_error(std::string(what) + " must be " + expected + ", not " + typeName(found));
}

// The value under `key`, or nullptr when it is missing or null.
const Json *present(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    return value && !value->is_null() ? value : nullptr;
}

[[noreturn]] void throwMissing(std::string_view key)
{
    throw std::runtime_error(quoted(key) + " is missing");
}

} // namespace

std::optional<Json> parse(std::string_view text, std::string *error)
{
    // `error` may be null, in which case the reason is dropped.
    auto fail = [error](std::string reason) -> std::optional<Json> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    try {
        DomBuilder builder;
        // False means that a builder callback refused the input, be it a syntax error or too deep
        // nesting; the builder has kept the reason.
        if (!Json::sax_parse(text, &builder))
            return fail(builder.error());
        // result() returns an rvalue reference, so the tree is moved out of the builder, not
        // copied.
        return builder.result();
    } catch (const std::exception &e) { // running out of memory
        return fail(e.what());
    }
}

std::optional<Json> parse(const QByteArray &text, std::string *error)
{
    return parse(std::string_view(text.constData(), static_cast<size_t>(text.size())), error);
}

std::string dump(const Json &value)
{
    std::string text;
    appendDump(text, value);
    return text;
}

void appendDump(std::string &out, const Json &value)
{
    // What Json::dump does, writing into the given string instead of a new one.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(value, false, false, 0);
}

void reserveMembers(Json &object, std::size_t count)
{
    // The check must come first: get_ptr returns nullptr for a value that is not an object, and
    // the next line dereferences it.
    expectObject(object, "the JSON value");
    Json::object_t::Container &members = *object.get_ptr<Json::object_t *>();
    members.reserve(count);
}

void appendMember(Json &object, std::string key, Json value)
{
    expectObject(object, "the JSON value");
    Json::object_t::Container &members = *object.get_ptr<Json::object_t *>();
    // Going through the underlying container skips the ordered object's search for an existing
    // key. Appending the same key twice therefore keeps both members: both are written, and find()
    // returns the first.
    members.emplace_back(std::move(key), std::move(value));
}

QByteArray dumpBytes(const Json &value)
{
    const std::string text = dump(value);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

const char *typeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "boolean";
    // The library stores integers as signed or unsigned; messages do not tell them apart. A float
    // such as 2.0 is a "number".
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer";
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::string:
        return "string";
    case Json::value_t::array:
        return "array";
    case Json::value_t::object:
        return "object";
    case Json::value_t::binary:
        return "binary";
    case Json::value_t::discarded:
        break;
    }
    return "discarded";
}

Json fromText(const QString &text)
{
    return Json(text.toStdString());
}

Json fromTextOrNull(const std::optional<QString> &text)
{
    return text ? fromText(*text) : Json(nullptr);
}

Json fromTextList(const QStringList &texts)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(fromText(text));
    return list;
}

QString toText(const Json &value, std::string_view what)
{
    if (!value.is_string())
        throwType(what, "a string", value);
    // Takes a reference to the stored string, so the text is converted without first copying it.
    const auto &text = value.get_ref<const Json::string_t &>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

qint64 toInt64(const Json &value, std::string_view what)
{
    if (!value.is_number_integer())
        throwType(what, "an integer", value);
    // Only unsigned values above the int64 maximum give nothing here, such as 9223372036854775808.
    // A literal beyond 64 bits is parsed as a float and already fails the type check above.
    if (const auto number = asInt64(value))
        return *number;
    throw std::runtime_error(std::string(what) + " is out of the 64-bit integer range");
}

std::optional<qint64> asInt64(const Json &value)
{
    // Unsigned comes first because is_number_integer() is true for it as well; without the range
    // check, 9223372036854775808 would turn negative. 9223372036854775807 still passes.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

void expectObject(const Json &value, std::string_view what)
{
    if (!value.is_object())
        throwType(what, "an object", value);
}

// The pointer leads into `object` itself, and adding members can move them, so use it before
// changing the object.
const Json *find(const Json &object, std::string_view key)
{
    expectObject(object, "the JSON value");
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isAbsent(const Json &object, std::string_view key)
{
    return present(object, key) == nullptr;
}

std::optional<QString> optText(const Json &object, std::string_view key)
{
    if (const Json *value = present(object, key))
        return toText(*value, quoted(key));
    return std::nullopt;
}

std::optional<bool> optBool(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throwType(quoted(key), "a boolean", *value);
    return value->get<bool>();
}

std::optional<qint64> optInt64(const Json &object, std::string_view key)
{
    if (const Json *value = present(object, key))
        return toInt64(*value, quoted(key));
    return std::nullopt;
}

std::optional<double> optNumber(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    if (!value)
        return std::nullopt;
    // Integers are accepted too: 3 reads as 3.0. Above 2^53 the conversion can round, so
    // 9007199254740993 becomes 9007199254740992.
    if (!value->is_number())
        throwType(quoted(key), "a number", *value);
    return value->get<double>();
}

const Json *optObject(const Json &object, std::string_view key)
{
    // nullptr stands for missing or null; an empty object still gives a pointer.
    const Json *value = present(object, key);
    if (value && !value->is_object())
        throwType(quoted(key), "an object", *value);
    return value;
}

const Json *optArray(const Json &object, std::string_view key)
{
    const Json *value = present(object, key);
    if (value && !value->is_array())
        throwType(quoted(key), "an array", *value);
    return value;
}

std::optional<QString> looseText(const Json &object, std::string_view key)
{
    // The object test keeps present() from throwing, since find() rejects any other type.
    const Json *value = object.is_object() ? present(object, key) : nullptr;
    return value && value->is_string() ? std::optional(toText(*value, key)) : std::nullopt;
}

std::optional<bool> looseBool(const Json &object, std::string_view key)
{
    const Json *value = object.is_object() ? present(object, key) : nullptr;
    return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

QString requireText(const Json &object, std::string_view key)
{
    // With {"name": 5} the error comes from optText() ("name" must be a string, not integer); with
    // {"name": null} the line below reports "name" is missing.
    if (auto text = optText(object, key))
        return *std::move(text);
    throwMissing(key);
}

qint64 requireInt64(const Json &object, std::string_view key)
{
    if (const auto number = optInt64(object, key))
        return *number;
    throwMissing(key);
}

// The reference points into `object`, which has to outlive it.
const Json &requireObject(const Json &object, std::string_view key)
{
    if (const Json *value = optObject(object, key))
        return *value;
    throwMissing(key);
}

} // namespace tembrel::json
