#pragma once

#include "platform/json/json.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace tembrel::json {

// Builds the tree of a parse. The library's own builder looks every key up linearly in the ordered object,
// which makes an object of n keys cost n² (100,000 file entries took 20 s); this one indexes the keys of large
// objects, keeps the library's meaning of a repeated key (the last value, at the first key's place), and refuses
// nesting deeper than kMaxDepth.
class DomBuilder final : public nlohmann::json_sax<Json>
{
public:
    Json &&result() { return std::move(m_root); }
    const std::string &error() const { return m_error; }

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t &) override { return put(value); }
    bool string(string_t &value) override { return put(std::move(value)); }
    bool binary(binary_t &) override { return fail("binary values are not JSON text"); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t &key) override;
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
    {
        return fail(e.what());
    }

private:
    // An open container. An object gathers its members in a plain vector and becomes the ordered object when it
    // closes: growing the ordered object itself would copy every member's whole tree on each reallocation, as
    // its keys are const.
    struct Frame
    {
        Json *container;
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> keyIndex; // filled once the object is large
    };

    bool put(Json value);
    bool open(Json container);
    bool close();
    bool fail(std::string reason);

    Json m_root;
    std::vector<Frame> m_stack;
    Json *m_slot = nullptr; // the member value the next value of the innermost object goes to
    std::string m_error;
};

} // namespace tembrel::json
