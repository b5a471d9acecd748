/*
 * Turns JSON parse events into a prepare-upload request, sending each event to the tree of the
 * body or to a small tree for the one entry being read. Keys and opening braces move the reader
 * into "files" and its entries; settle notices when a value has ended and moves it out again. An
 * entry that does not read as a file is only recorded during the parse, and its error is thrown
 * once the request is put together.
 */
#include "core/services/transfer/records/prepare_upload_reader.h"

#include <utility>

namespace tembrel {

namespace {

// The depth of the "files" object's entries: the body is the first container, "files" the second.
constexpr int kEntryDepth = 2;

} // namespace

PrepareUploadRequest PrepareUploadReader::request()
{
    return requestWith(takeEntries());
}

PrepareUploadRequest PrepareUploadReader::requestWith(Entries entries)
{
    const Json object = m_body.result();
    json::expectObject(object, "the prepare-upload body");
    PrepareUploadRequest request;
    request.info = SenderInfo::fromPrepareUploadJson(json::requireObject(object, "info"));
    // The body's tree decides whether the entries count. After {"files":{...},"files":null} the
    // reader still holds the first value's entries, but the null that came last leaves the map
    // empty.
    if (json::optObject(object, "files")) {
        // The first failed entry in map order gives the exception, whichever of them failed first
        // during the parse.
        for (const auto &[id, file] : entries.files) {
            if (const auto failed = entries.failed.constFind(id); failed != entries.failed.constEnd())
                std::rethrow_exception(*failed);
        }
        request.files = std::move(entries.files);
    }
    request.compressed = json::optBool(object, "compressed").value_or(false);
    return request;
}

PrepareUploadReader::Entries PrepareUploadReader::takeEntries()
{
    return std::exchange(m_entries, {});
}

void PrepareUploadReader::append(Entries &entries, Entries later)
{
    entries.files.reserve(entries.files.size() + later.files.size());
    for (auto &[id, file] : later.files) {
        entries.files.insert(id, std::move(file));
        // The error follows the value: a good later value clears an earlier failure of the same
        // id, and a bad one replaces a good one.
        if (const auto failed = later.failed.constFind(id); failed != later.failed.constEnd())
            entries.failed.insert(id, *failed);
        else
            entries.failed.remove(id);
    }
}

nlohmann::json_sax<Json> &PrepareUploadReader::target()
{
    // Between entries only a key or the closing brace can come, and both are handled before this
    // is asked.
    return m_where == Where::Entry ? static_cast<nlohmann::json_sax<Json> &>(*m_entry) : m_body;
}

template <typename Event> bool PrepareUploadReader::pass(Event event)
{
    return event(target()) && settle();
}

// A value has ended: an entry of "files" is read, or the body's key "files" has had its value.
bool PrepareUploadReader::settle()
{
    // The depth is that around the value just ended. In {"files":{"a":{"size":1}}} the 1 ends at
    // depth 3 and changes nothing; the brace after it brings the depth back to 2, so entry "a" is
    // finished. A bare {"files":{"a":5}} ends its entry at depth 2 too, and is recorded as failed.
    if (m_where == Where::Entry && m_depth == kEntryDepth)
        finishEntry();
    else if (m_where == Where::Body && m_depth == 1)
        m_filesNext = false;
    return true;
}

void PrepareUploadReader::finishEntry()
{
    const QString id = QString::fromStdString(m_entryId);
    try {
        m_entries.files.insert(id, TransferFile::fromJson(m_entry->result()));
        m_entries.failed.remove(id);
    } catch (...) {
        // keeps the entry's place, should a later value of the key read well
        m_entries.files.insert(id, TransferFile{});
        m_entries.failed.insert(id, std::current_exception());
    }
    m_entry.reset();
    m_where = Where::Files;
}

bool PrepareUploadReader::null()
{
    return pass([](nlohmann::json_sax<Json> &sax) { return sax.null(); });
}

bool PrepareUploadReader::boolean(bool value)
{
    return pass([&](nlohmann::json_sax<Json> &sax) { return sax.boolean(value); });
}

bool PrepareUploadReader::number_integer(number_integer_t value)
{
    return pass([&](nlohmann::json_sax<Json> &sax) { return sax.number_integer(value); });
}

bool PrepareUploadReader::number_unsigned(number_unsigned_t value)
{
    return pass([&](nlohmann::json_sax<Json> &sax) { return sax.number_unsigned(value); });
}

bool PrepareUploadReader::number_float(number_float_t value, const string_t &text)
{
    return pass([&](nlohmann::json_sax<Json> &sax) { return sax.number_float(value, text); });
}

bool PrepareUploadReader::string(string_t &value)
{
    return pass([&](nlohmann::json_sax<Json> &sax) { return sax.string(value); });
}

bool PrepareUploadReader::binary(binary_t &)
{
    return fail("binary values are not JSON text");
}

bool PrepareUploadReader::opening()
{
    // Checked before counting, so kMaxDepth containers may be open at once and the next one stops
    // the parse.
    if (m_depth >= json::kMaxDepth)
        return fail("JSON nested deeper than " + std::to_string(json::kMaxDepth) + " levels");
    ++m_depth;
    return true;
}

bool PrepareUploadReader::start_object(std::size_t count)
{
    if (m_where == Where::Body && m_depth == 1 && m_filesNext) {
        // The "files" object: an empty one in the body's tree, its entries read one by one. A later key "files"
        // replaces what an earlier one gave, as in the tree.
        m_filesNext = false;
        m_entries = {};
        m_where = Where::Files;
        // The body's tree gets both braces at once, while m_depth stays raised until the real
        // closing brace arrives in end_object.
        return opening() && m_body.start_object(count) && m_body.end_object();
    }
    if (m_where == Where::Body && m_depth == 1)
        m_filesNext = false;
    return opening() && target().start_object(count);
}

bool PrepareUploadReader::key(string_t &key)
{
    if (m_where == Where::Files) {
        m_entryId = key;
        m_entry.emplace();
        m_where = Where::Entry;
        return true;
    }
    // Only a key of the body itself counts; a "files" inside "info" is an ordinary member. The
    // parser has already decoded escapes in the key.
    if (m_where == Where::Body && m_depth == 1)
        m_filesNext = key == "files";
    return target().key(key);
}

bool PrepareUploadReader::end_object()
{
    // Lowered before the event is passed on, because settle compares the depth outside the closed
    // container.
    --m_depth;
    if (m_where == Where::Files) {
        m_where = Where::Body; // "files" has closed; the body's tree has its empty object already
        return true;
    }
    return pass([](nlohmann::json_sax<Json> &sax) { return sax.end_object(); });
}

bool PrepareUploadReader::start_array(std::size_t count)
{
    if (m_where == Where::Body && m_depth == 1)
        m_filesNext = false;
    return opening() && target().start_array(count);
}

bool PrepareUploadReader::end_array()
{
    --m_depth;
    return pass([](nlohmann::json_sax<Json> &sax) { return sax.end_array(); });
}

bool PrepareUploadReader::parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
{
    return fail(e.what());
}

bool PrepareUploadReader::fail(std::string reason)
{
    // Returning false makes sax_parse stop and return false, so the reason is kept here for
    // error().
    m_error = std::move(reason);
    return false;
}

} // namespace tembrel
