#include "core/services/transfer/send/prepared_upload.h"

#include "core/services/transfer/send/send_requests.h"
#include "platform/errors/state_error.h"
#include "platform/json/json.h"

#include <QAnyStringView>
#include <QHash>
#include <QStringView>
#include <QUtf8StringView>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tembrel {

namespace {

const std::string kNotAnObject = "prepare-upload answer is not a JSON object";

// Takes the events of one answer (Json::sax_parse). Of the answer's tree only what its reading looks at is kept: the
// last values of the root's "sessionId" and "files", a container standing there as its type, and of the last "files"
// object each announced file's token and every key whose last value is not text, with that value's type.
class AnswerReader final : public nlohmann::json_sax<Json>
{
public:
    explicit AnswerReader(std::vector<QString> fileIds) : m_marks(fileIds.size())
    {
        m_prepared.entries.reserve(fileIds.size());
        for (QString &fileId : fileIds)
            m_prepared.entries.push_back({std::move(fileId), {}});
    }

    // Why the text is not JSON, after a failed parse.
    const std::string &error() const { return m_error; }
    // After a successful parse; throws as readPreparedUpload documents.
    PreparedUpload prepared();

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t &) override { return put(value); }
    bool string(string_t &value) override;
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
    // Where a key of "files" stands.
    struct Mark
    {
        int round = -1; // the value of the root's "files" it was read in: one of an earlier value counts for nothing
        int place = 0;  // where the key first stood in that object
    };

    enum class Member { SessionId, Files, Other };

    bool put(Json value);
    bool open(Json container);
    bool close();
    bool fail(std::string reason);
    void keyOfFiles(const std::string &fileId);
    std::optional<size_t> announcedIndex(const std::string &fileId);

    PreparedUpload m_prepared;                      // the entries in the order announced, with the tokens read
    std::vector<Mark> m_marks;                      // m_marks[i] is that of m_prepared.entries[i]
    std::unordered_map<std::string, Mark> m_others; // keys of "files" that were not announced
    std::map<int, std::pair<std::string, Json>>
        m_wrong;                        // by place: the keys whose last value is not text, and its type
    QHash<QStringView, size_t> m_index; // of the announced file ids, built at the first key out of their order
    size_t m_expected = 0;              // the announced file id the next key most likely is
    int m_depth = 0;                    // containers open around the next event
    bool m_rootIsObject = false;
    Member m_member = Member::Other; // the root's current key
    bool m_inFiles = false;          // the value of the root's current key is the open "files" object
    int m_round = 0;                 // values of the root's key "files" so far
    int m_places = 0;
    // The current key of "files": its text, where it stands, and its entry when it was announced.
    std::string m_key;
    Mark *m_mark = nullptr;
    FileEntry *m_entry = nullptr;
    Json m_head = Json::object(); // "sessionId" and "files" as the tree has them, "files" only as its type
    std::string m_error;
};

PreparedUpload AnswerReader::prepared()
{
    if (!m_rootIsObject)
        throw std::runtime_error(kNotAnObject);
    m_prepared.sessionId = json::requireText(m_head, "sessionId");
    // The tree's reading converts the tokens in the order of "files" and fails at the first that is not text.
    if (json::optObject(m_head, "files") && !m_wrong.empty()) {
        const auto &[fileId, value] = m_wrong.begin()->second;
        json::toText(value, "the token of \"" + fileId + '"'); // throws: the value is not text
    }
    // These values go into every later URL: refuse what no receiver of ours would send.
    if (!isAcceptablePeerValue(m_prepared.sessionId))
        throw StateError(QStringLiteral("prepare-upload response has an unusable sessionId"));
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const FileEntry &entry = m_prepared.entries[i];
        if (m_marks[i].round != m_round)
            throw StateError(QStringLiteral("prepare-upload response missing token for fileId=") + entry.fileId);
        if (!isAcceptablePeerValue(entry.token))
            throw StateError(QStringLiteral("prepare-upload response has an unusable token for fileId=") +
                             entry.fileId);
    }
    return std::move(m_prepared);
}

bool AnswerReader::put(Json value)
{
    if (m_depth == 1 && m_rootIsObject) {
        switch (m_member) {
        case Member::SessionId:
            m_head["sessionId"] = std::move(value);
            break;
        case Member::Files:
            // A later "files" replaces all an earlier one gave, as in the tree.
            ++m_round;
            m_others.clear();
            m_wrong.clear();
            m_head["files"] = std::move(value);
            break;
        case Member::Other:
            break;
        }
    } else if (m_depth == 2 && m_inFiles) {
        m_wrong[m_mark->place] = {m_key, std::move(value)};
    }
    return true;
}

bool AnswerReader::string(string_t &value)
{
    if (m_depth == 2 && m_inFiles) {
        if (m_entry)
            m_entry->token = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        if (!m_wrong.empty())
            m_wrong.erase(m_mark->place);
        return true;
    }
    return put(std::move(value));
}

bool AnswerReader::open(Json container)
{
    if (m_depth >= json::kMaxDepth)
        return fail("JSON nested deeper than " + std::to_string(json::kMaxDepth) + " levels");
    const bool files = m_depth == 1 && m_rootIsObject && m_member == Member::Files && container.is_object();
    if (m_depth == 0)
        m_rootIsObject = container.is_object();
    else
        put(std::move(container)); // stands as its type; only the content of "files" is read
    if (files)
        m_inFiles = true;
    ++m_depth;
    return true;
}

bool AnswerReader::close()
{
    --m_depth;
    if (m_depth == 1)
        m_inFiles = false;
    return true;
}

bool AnswerReader::key(string_t &key)
{
    if (m_depth == 1 && m_rootIsObject)
        m_member = key == "sessionId" ? Member::SessionId : key == "files" ? Member::Files : Member::Other;
    else if (m_depth == 2 && m_inFiles)
        keyOfFiles(key);
    return true;
}

void AnswerReader::keyOfFiles(const std::string &fileId)
{
    const std::optional<size_t> index = announcedIndex(fileId);
    m_entry = index ? &m_prepared.entries[*index] : nullptr;
    m_mark = index ? &m_marks[*index] : &m_others[fileId];
    if (m_mark->round != m_round)
        *m_mark = Mark{m_round, m_places++};
    m_key = fileId;
}

std::optional<size_t> AnswerReader::announcedIndex(const std::string &fileId)
{
    const QUtf8StringView key(fileId.data(), static_cast<qsizetype>(fileId.size()));
    const std::vector<FileEntry> &entries = m_prepared.entries;
    // Receivers answer in the order announced: the key is most likely the one after the last.
    if (m_expected < entries.size() && QAnyStringView::equal(key, entries[m_expected].fileId))
        return m_expected++;
    if (m_index.isEmpty()) {
        m_index.reserve(static_cast<qsizetype>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            m_index.insert(QStringView(entries[i].fileId), i);
    }
    const QString text = key.toString();
    const auto found = m_index.constFind(QStringView(text));
    if (found == m_index.constEnd())
        return std::nullopt;
    m_expected = *found + 1;
    return *found;
}

bool AnswerReader::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

} // namespace

PreparedUpload readPreparedUpload(const QByteArray &answer, std::vector<QString> fileIds)
{
    AnswerReader reader(std::move(fileIds));
    bool parsed = false;
    try {
        parsed = Json::sax_parse(std::string_view(answer.constData(), static_cast<size_t>(answer.size())), &reader);
    } catch (const std::exception &e) { // running out of memory
        throw std::runtime_error(kNotAnObject + ": " + e.what());
    }
    if (!parsed)
        throw std::runtime_error(kNotAnObject + ": " + reader.error());
    return reader.prepared();
}

} // namespace tembrel
