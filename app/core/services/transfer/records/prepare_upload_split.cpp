/*
 * Cuts a prepare-upload body at the commas between its file entries, reads the pieces apart and
 * joins the results. The cut is one scan of the structure that yields byte positions, not copies,
 * so readEntryShare must be given the same text that splitPrepareUpload saw. The results must
 * reach assembleSplitRequest in body order, since a later entry replaces an earlier one with the
 * same id, even across shares.
 */
#include "core/services/transfer/records/prepare_upload_split.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace tembrel {

namespace {

// Two open containers, as in the whole body, so that the reader recognises the entries and its
// depth limit falls at the same nesting.
constexpr std::string_view kShareHead = R"({"files":{)";
constexpr std::string_view kShareTail = "}}";

// Where the "files" object lies and the commas between its entries, found by one pass over the structure.
struct FilesObject
{
    qsizetype open = -1;  // its opening brace
    qsizetype close = -1; // its closing brace
    std::vector<qsizetype> commas;
};

// Strings are skipped whole, so braces and commas inside them do not count. Brackets are only
// counted, not matched by kind. In {"files":{"a":{},"b":{}}} it finds open 9, one comma at 16 and
// close 23.
std::optional<FilesObject> findFilesObject(const QByteArray &text)
{
    const char *data = text.constData();
    const qsizetype length = text.size();
    FilesObject files;
    int depth = 0;
    int objectsClosed = 0;       // top-level values ended
    bool keyNext = false;        // at the top level, the next text is a key
    bool filesValueNext = false; // the last top-level key was "files"
    int filesKeys = 0;
    bool inFiles = false;
    for (qsizetype i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '"') {
            const qsizetype start = ++i;
            bool escaped = false;
            for (; i < length && data[i] != '"'; ++i) {
                // Steps over the escaped byte too, so that \" does not end the string.
                if (data[i] == '\\') {
                    escaped = true;
                    ++i;
                }
            }
            if (i >= length)
                return std::nullopt;
            // Only the first string after the opening brace or a comma is a key; the value in
            // {"alias":"files"} is passed over.
            if (depth == 1 && keyNext) {
                keyNext = false;
                if (escaped)
                    return std::nullopt;
                filesValueNext = i - start == 5 && std::memcmp(data + start, "files", 5) == 0;
                filesKeys += filesValueNext ? 1 : 0;
            }
            continue;
        }
        switch (c) {
        case '{':
        case '[':
            if (depth == 0 && (c != '{' || objectsClosed > 0))
                return std::nullopt;
            if (depth == 1 && filesValueNext && c == '{') {
                files.open = i;
                inFiles = true;
            }
            if (depth == 1)
                filesValueNext = false;
            keyNext = depth == 0;
            ++depth;
            break;
        case '}':
        case ']':
            if (depth == 0)
                return std::nullopt;
            --depth;
            // Back at depth 1, so this closes "files" itself and not something inside it.
            if (depth == 1 && inFiles) {
                files.close = i;
                inFiles = false;
            }
            if (depth == 0)
                ++objectsClosed;
            break;
        case ',':
            // Commas within an entry's own object lie at depth 3 or more and are not cuts.
            if (depth == 1)
                keyNext = true;
            else if (depth == 2 && inFiles)
                files.commas.push_back(i);
            break;
        default:
            break;
        }
    }
    if (depth != 0 || objectsClosed != 1 || filesKeys != 1 || files.open < 0 || files.close < 0)
        return std::nullopt;
    return files;
}

bool isBlank(const char *from, const char *to)
{
    return std::all_of(from, to, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace

std::optional<PrepareUploadSplit> splitPrepareUpload(const QByteArray &text, int shares, qsizetype minShareEntries)
{
    const std::optional<FilesObject> files = findFilesObject(text);
    if (!files)
        return std::nullopt;
    // No comma means either no entry or exactly one; only the text between the braces tells which.
    const bool empty =
        files->commas.empty() && isBlank(text.constData() + files->open + 1, text.constData() + files->close);
    const qsizetype entries = empty ? 0 : qsizetype(files->commas.size()) + 1;
    // With 10 entries, 8 shares asked for and at least 3 entries in each, 10 / 3 gives 3 shares.
    // The inner max keeps a minimum of 0 from dividing by zero.
    const qsizetype count = std::min<qsizetype>(shares, entries / std::max<qsizetype>(1, minShareEntries));
    if (count < 2)
        return std::nullopt;
    PrepareUploadSplit split;
    split.skeleton = text.left(files->open + 1) + text.mid(files->close);
    split.shares.reserve(size_t(count));
    qsizetype first = 0;
    for (qsizetype share = 0; share < count; ++share) {
        // Entries [first, end): the shares differ by one entry at most.
        const qsizetype end = first + entries / count + (share < entries % count ? 1 : 0);
        // Entry n starts after comma n - 1, and the comma between two shares belongs to neither.
        // 10 entries in 3 shares give [0, 4), [4, 7) and [7, 10): the second runs from just after
        // commas[3] up to commas[6].
        const qsizetype from = first == 0 ? files->open + 1 : files->commas[size_t(first - 1)] + 1;
        const qsizetype to = end == entries ? files->close : files->commas[size_t(end - 1)];
        split.shares.push_back({from, to});
        first = end;
    }
    return split;
}

std::optional<PrepareUploadReader::Entries> readEntryShare(const QByteArray &text, PrepareUploadSplit::Share share)
{
    // Every share holds at least one entry: a blank one stands for two commas in a row, or a comma before the brace.
    if (isBlank(text.constData() + share.from, text.constData() + share.to))
        return std::nullopt;
    // The share's entries in a body of their own, at the depth they have in the whole body.
    std::string body;
    body.reserve(kShareHead.size() + size_t(share.to - share.from) + kShareTail.size());
    body.append(kShareHead).append(text.constData() + share.from, size_t(share.to - share.from)).append(kShareTail);
    PrepareUploadReader reader;
    if (!Json::sax_parse(body, &reader))
        return std::nullopt;
    // Not request(): a share has no "info" and would throw. Entries that failed travel along, as a
    // later share may still replace them.
    return reader.takeEntries();
}

std::optional<PrepareUploadRequest> assembleSplitRequest(const QByteArray &skeleton,
                                                         std::vector<PrepareUploadReader::Entries> shares)
{
    PrepareUploadReader reader;
    // Gives "info" and "compressed", and the empty "files" object without which requestWith would
    // ignore the shares' entries.
    if (!Json::sax_parse(std::string_view(skeleton.constData(), size_t(skeleton.size())), &reader))
        return std::nullopt;
    PrepareUploadReader::Entries entries;
    for (PrepareUploadReader::Entries &share : shares)
        PrepareUploadReader::append(entries, std::move(share));
    return reader.requestWith(std::move(entries));
}

} // namespace tembrel
