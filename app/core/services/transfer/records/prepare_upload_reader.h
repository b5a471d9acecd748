#pragma once

#include "core/services/transfer/records/prepare_upload.h"
#include "platform/json/dom_builder.h"

#include <QHash>

#include <exception>
#include <optional>
#include <string>

namespace tembrel {

// Reads a prepare-upload body in one pass (Json::sax_parse): each entry of the top-level "files" object becomes a
// TransferFile as soon as it has been read, so no tree of every file is built, held and freed. The rest of the
// body is built as a tree, with "files" standing there as an empty object when it is one. The meaning stays that
// of reading the whole tree: a repeated key keeps its first place and takes its last value, and an entry's error
// counts only when that last value has it.
class PrepareUploadReader final : public nlohmann::json_sax<Json>
{
public:
    // The entries of "files" in their order, and those of them whose last value does not read as a file.
    struct Entries
    {
        TransferFileMap files;
        QHash<QString, std::exception_ptr> failed;
    };

    // Why the text is not JSON, after a failed parse.
    const std::string &error() const { return m_error; }
    // The request, after a successful parse; throws as PrepareUploadRequest::fromRaw documents.
    PrepareUploadRequest request();
    // The same with `entries` as what "files" holds.
    PrepareUploadRequest requestWith(Entries entries);
    // The entries read, after a successful parse; the reader holds none afterwards.
    Entries takeEntries();
    // Adds `later` after `entries`, as entries that came later in the same object: a known id keeps its place and
    // takes the later value.
    static void append(Entries &entries, Entries later);

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t value, const string_t &text) override;
    bool string(string_t &value) override;
    bool binary(binary_t &value) override;
    bool start_object(std::size_t count) override;
    bool key(string_t &key) override;
    bool end_object() override;
    bool start_array(std::size_t count) override;
    bool end_array() override;
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override;

private:
    // Where the next event belongs: the body's tree, the "files" object between its entries, or an entry.
    enum class Where { Body, Files, Entry };

    nlohmann::json_sax<Json> &target();
    // Passes one event on and takes the step it may end.
    template <typename Event> bool pass(Event event);
    bool opening();
    bool settle();
    void finishEntry();
    bool fail(std::string reason);

    json::DomBuilder m_body;
    std::optional<json::DomBuilder> m_entry;
    Where m_where = Where::Body;
    int m_depth = 0;          // containers open around the next event
    bool m_filesNext = false; // the body's next value is that of its key "files"
    std::string m_entryId;
    Entries m_entries;
    std::string m_error;
};

} // namespace tembrel
