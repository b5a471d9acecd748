// Build-time tool: checks the text source and writes the typed C++ text tables.
//   tembrel_textgen <texts.json> <output folder>   writes translations.h and translations.cpp
//   tembrel_textgen --check <texts.json>           only checks
// Exits with 1 and one line per fault when the source is not sound, so a broken table never builds.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::ordered_json;

// Order counts: the source's "locales" array must equal this list element by element. A further
// locale needs more than an entry here, because generate spells out table_es, table_en and the two
// root classes, and parse names both locales in its fault text.
const std::vector<std::string> kLocales = {"es", "en"}; // the generated classes: Translations, TranslationsEn

// Used in two ways: parse refuses a parameter with one of these names, while memberName lets a key
// keep such a name by adding an underscore.
const std::set<std::string> kCppKeywords = {
    "alignas", "alignof",  "and",      "asm",       "auto",     "bool",      "break",     "case",     "catch",
    "char",    "class",    "const",    "constexpr", "continue", "default",   "delete",    "do",       "double",
    "else",    "enum",     "explicit", "export",    "extern",   "false",     "float",     "for",      "friend",
    "goto",    "if",       "inline",   "int",       "long",     "mutable",   "namespace", "new",      "noexcept",
    "not",     "nullptr",  "operator", "or",        "private",  "protected", "public",    "register", "return",
    "short",   "signed",   "sizeof",   "static",    "struct",   "switch",    "template",  "this",     "throw",
    "true",    "try",      "typedef",  "typeid",    "typename", "union",     "unsigned",  "using",    "virtual",
    "void",    "volatile", "while",    "xor"};

// Decides the generated member: Plain becomes a const QString filled in the constructor, the other
// two become methods that format on each call.
enum class Kind { Plain, Parameterised, Plural };

// Plain and parameterised texts use only other. An empty string means the form is absent; zero is
// the one form a plural may leave out without a fault.
struct Forms
{
    std::string other, one, zero;
};

struct Key
{
    std::string key;
    Kind kind = Kind::Plain;
    std::vector<std::string> params;
    // Index into params of the number that picks the plural form; stays -1 for the other kinds, so
    // comparing it with a parameter index never matches there.
    int selector = -1;
    std::map<std::string, Forms> texts; // by locale
};

struct Source
{
    // A key's position here is its number in the generated code: the rows of kKeys and kTexts_*
    // and the index passed to plain, format and plural all follow this order.
    std::vector<Key> keys;
    std::set<std::string> flatOnly; // groups reachable only through the flat lookup
};

// Collects faults instead of stopping at the first, so one run can report many; run generates
// nothing unless this is empty.
class Faults
{
public:
    void add(const std::string &where, const std::string &what) { m_lines.push_back(where + ": " + what); }
    bool empty() const { return m_lines.empty(); }
    void print(const std::string &file) const
    {
        for (const std::string &line : m_lines)
            std::cerr << file << ": " << line << '\n';
        std::cerr << file << ": " << m_lines.size() << " fault(s); the text tables were not generated\n";
    }

private:
    std::vector<std::string> m_lines;
};

// "menu.file.open" gives "menu", "file", "open". The key pattern in parse rules out empty parts,
// so a key that passed it has at least one part and front() is valid on the result.
std::vector<std::string> split(const std::string &key)
{
    std::vector<std::string> parts;
    std::stringstream in(key);
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    return parts;
}

// "{n} of {total}, {n}" gives the set n, total: repeats count once and order is lost. "{}" gives
// an empty name, which no parameter can have, so checkPlaceholders reports it.
std::set<std::string> placeholders(const std::string &text)
{
    static const std::regex pattern(R"(\{([^{}]*)\})");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// For fault texts: the names a and b become "{a}, {b}", and an empty set becomes "none".
std::string joined(const std::set<std::string> &names)
{
    std::string out;
    for (const std::string &name : names)
        out += (out.empty() ? "{" : ", {") + name + "}";
    return out.empty() ? "none" : out;
}

// Every form must hold exactly the key's parameters; a plural's zero and one forms may leave out the count.
void checkPlaceholders(const Key &key, const std::string &locale, const std::string &form, const std::string &text,
                       Faults &faults)
{
    const std::set<std::string> found = placeholders(text);
    std::set<std::string> wanted(key.params.begin(), key.params.end());
    std::set<std::string> allowedMissing;
    // Reads the selector index, so a plural key may come here only after parse has set it.
    if (key.kind == Kind::Plural && form != "other")
        allowedMissing.insert(key.params[size_t(key.selector)]);
    // The count is dropped from the expected names only where the form leaves it out, so both ways
    // pass. With parameters count and name, a one form holding just {name} is compared with {name}
    // and passes; one holding just {count} is still compared with both and fails.
    std::set<std::string> wantedHere = wanted;
    for (const std::string &name : allowedMissing) {
        if (!found.count(name))
            wantedHere.erase(name);
    }
    if (found != wantedHere) {
        const std::string which = form.empty() ? "the " + locale + " text" : "the " + locale + " " + form + " form";
        faults.add("key '" + key.key + "'",
                   which + " has placeholders " + joined(found) + " but the key's parameters are " + joined(wanted));
    }
}

// An empty result means the fault is already recorded; parse then skips the placeholder check, so
// one bad text is not reported twice.
std::string readString(const ordered_json &value, const std::string &where, const std::string &what, Faults &faults)
{
    if (!value.is_string() || value.get<std::string>().empty()) {
        faults.add(where, what + " must be a non-empty text");
        return {};
    }
    return value.get<std::string>();
}

// Reads the entries in one pass and checks names across entries in a second. An entry with a bad
// key, kind or selector is dropped, while one with other faults is still kept so that more of them
// can be found. The result may therefore be incomplete, and is fit for generate only if no fault
// was added.
Source parse(const ordered_json &root, Faults &faults)
{
    Source source;
    if (!root.is_object()) {
        faults.add("top level", "must be an object");
        return source;
    }
    if (root.value("locales", ordered_json()) != ordered_json(kLocales))
        faults.add("top level", "\"locales\" must be [\"es\", \"en\"]");
    if (root.contains("flatOnly")) {
        for (const auto &group : root["flatOnly"])
            source.flatOnly.insert(group.is_string() ? group.get<std::string>() : std::string());
    }
    if (!root.contains("keys") || !root["keys"].is_array() || root["keys"].empty()) {
        faults.add("top level", "\"keys\" must be a non-empty array");
        return source;
    }

    // regex_match needs the whole string to fit: "menu.file_open" passes, "Menu", "menu..open" and
    // "menu.2nd" do not. This is what lets generate paste key parts into C++ as identifiers.
    static const std::regex keyPattern(R"([a-z][a-z0-9_]*(\.[a-z][a-z0-9_]*)*)");
    static const std::regex namePattern(R"([a-z][a-z0-9_]*)");
    std::set<std::string> seen;
    int position = 0;
    for (const auto &item : root["keys"]) {
        // Counted before any continue, so "entry 3" in a fault is the third element of the array
        // even when earlier ones were dropped.
        ++position;
        Key key;
        key.key = item.is_object() && item.contains("key") && item["key"].is_string() ? item["key"].get<std::string>()
                                                                                      : std::string();
        const std::string where = key.key.empty() ? "entry " + std::to_string(position) : "key '" + key.key + "'";
        // An entry that is not an object has an empty key and is dropped here. The item.value
        // calls below rely on that, since value() throws on anything but an object.
        if (!std::regex_match(key.key, keyPattern)) {
            faults.add(where, "needs a dotted key of lower-case names");
            continue;
        }
        // A duplicate is reported but still read, so its own faults show in the same run.
        if (!seen.insert(key.key).second)
            faults.add(where, "appears twice");

        const std::string kind = item.value("kind", std::string());
        if (kind == "plain")
            key.kind = Kind::Plain;
        else if (kind == "parameterised")
            key.kind = Kind::Parameterised;
        else if (kind == "plural")
            key.kind = Kind::Plural;
        else {
            faults.add(where, "\"kind\" must be plain, parameterised or plural");
            continue;
        }

        for (const auto &param : item.value("params", ordered_json::array())) {
            const std::string name = param.is_string() ? param.get<std::string>() : std::string();
            // Parameter names go into the generated signatures as they stand, without the
            // underscore memberName adds, so a keyword has to be refused here.
            if (!std::regex_match(name, namePattern) || kCppKeywords.count(name))
                faults.add(where, "parameter '" + name + "' is not a usable name");
            else if (std::find(key.params.begin(), key.params.end(), name) != key.params.end())
                faults.add(where, "parameter '" + name + "' is listed twice");
            else
                key.params.push_back(name);
        }
        if (key.kind == Kind::Plain && !key.params.empty())
            faults.add(where, "a plain key takes no parameters");
        if (key.kind != Kind::Plain && key.params.empty())
            faults.add(where, "a " + kind + " key needs its parameters");
        if (key.kind == Kind::Plural) {
            const std::string selector = item.value("selector", std::string());
            const auto found = std::find(key.params.begin(), key.params.end(), selector);
            if (found == key.params.end()) {
                faults.add(where, "the plural selector '" + selector + "' is not one of its parameters");
                continue;
            }
            // With the parameters name, count and the selector count this is 1. checkPlaceholders,
            // signature and callBody all index with it.
            key.selector = int(found - key.params.begin());
        }

        for (const std::string &locale : kLocales) {
            // The continues in this loop skip one locale, not the key, so the key can be stored
            // without that locale's text; the fault added beside each keeps it from reaching
            // generate.
            if (!item.contains(locale)) {
                faults.add(where, "is missing its " + locale + " text");
                continue;
            }
            const ordered_json &text = item[locale];
            Forms forms;
            if (key.kind == Kind::Plural) {
                if (!text.is_object()) {
                    faults.add(where, "the " + locale + " text of a plural key must hold its forms");
                    continue;
                }
                for (const auto &[form, value] : text.items()) {
                    if (form != "zero" && form != "one" && form != "other")
                        faults.add(where, "the " + locale + " text has an unknown plural form '" + form + "'");
                }
                for (const char *needed : {"one", "other"}) {
                    if (!text.contains(needed))
                        faults.add(where, "the " + locale + " text lacks the plural form '" + needed + "'");
                }
                if (text.contains("other"))
                    forms.other = readString(text["other"], where, "the " + locale + " other form", faults);
                if (text.contains("one"))
                    forms.one = readString(text["one"], where, "the " + locale + " one form", faults);
                if (text.contains("zero"))
                    forms.zero = readString(text["zero"], where, "the " + locale + " zero form", faults);
                // An empty value is either an absent form or one already reported above, so
                // neither is checked for placeholders.
                for (const auto &[form, value] :
                     {std::pair{"other", forms.other}, std::pair{"one", forms.one}, std::pair{"zero", forms.zero}}) {
                    if (!value.empty())
                        checkPlaceholders(key, locale, form, value, faults);
                }
            } else {
                forms.other = readString(text, where, "the " + locale + " text", faults);
                if (!forms.other.empty())
                    checkPlaceholders(key, locale, "", forms.other, faults);
            }
            key.texts[locale] = forms;
        }
        source.keys.push_back(std::move(key));
    }

    // A name is either a text or a group, never both; and member names must be usable in C++.
    std::set<std::string> groups;
    // Runs after all entries are read, because a key may stand before the entry that makes its
    // name a group. "menu.file.open" adds the groups "menu" and "menu.file", so a key "menu.file"
    // anywhere in the source is a fault: one class cannot have a text and a group member of the
    // same name.
    for (const Key &key : source.keys) {
        const std::vector<std::string> parts = split(key.key);
        std::string prefix;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            prefix += (i ? "." : "") + parts[i];
            groups.insert(prefix);
        }
    }
    // Top-level names share the root class with its own members.
    static const std::set<std::string> rootMembers = {"locale", "table"};
    for (const Key &key : source.keys) {
        if (groups.count(key.key))
            faults.add("key '" + key.key + "'", "is also the name of a group");
        // Only the first part is compared, since it becomes the member of the root class, be it a
        // text or a group: "table" and "table.title" are both refused, "menu.table" is not.
        if (rootMembers.count(split(key.key).front()))
            faults.add("key '" + key.key + "'", "uses a name the root table keeps for itself");
    }
    return source;
}

// ---- output ----

std::string memberName(const std::string &name)
{
    // "delete" becomes "delete_". Declarations, initialisers and method definitions all go through
    // here so that they agree; the flat lookup keeps the unchanged dotted key.
    return kCppKeywords.count(name) ? name + "_" : name;
}

// Dots and underscores are dropped and the next letter is raised: "menu.file_open" gives
// "MenuFileOpenTexts". The whole path is used, so "file" under two different parents gets two
// class names.
std::string className(const std::string &group)
{
    std::string out;
    bool upper = true;
    for (char c : group) {
        if (c == '.' || c == '_') {
            upper = true;
            continue;
        }
        out += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out + "Texts";
}

// A UTF-16 literal with every non-ASCII character escaped, so the output does not depend on the source charset.
std::string literal(const std::string &utf8)
{
    std::string out = "u\"";
    char buffer[16];
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        // The lead byte tells the length of the UTF-8 sequence and holds its top bits. The JSON
        // parser refuses malformed UTF-8, so what reaches the last branch is a four-byte lead.
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += char(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += char(cp);
        } else if (cp < 0x10000) {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(cp));
            out += buffer;
        } else {
            // Code points above FFFF need the eight-digit form: U+1F600 becomes \U0001F600, which
            // the compiler stores as two UTF-16 units. With its ending zero that takes 11 of the
            // buffer's 16 chars.
            std::snprintf(buffer, sizeof buffer, "\\U%08X", unsigned(cp));
            out += buffer;
        }
    }
    return out + "\"";
}

struct Group
{
    std::string path; // "" for the root
    // Positions in Source::keys, not copies, because the generated calls need the same numbers.
    std::vector<int> keys;
    std::vector<std::string> children; // paths, in first-seen order
};

// Parameters name, count with count as selector give "const TextArg &name, qint64 count". Used for
// both declaration and definition, so the two cannot drift apart.
std::string signature(const Key &key)
{
    std::string out;
    for (size_t i = 0; i < key.params.size(); ++i) {
        out += i ? ", " : "";
        out += int(i) == key.selector ? "qint64 " : "const TextArg &";
        out += key.params[i];
    }
    return out;
}

// For key 7 with parameters name, count and selector count: m_table.plural(7, double(count),
// {name, TextArg(count)}). The count goes in twice, once to choose the form and once as a text
// argument. The arguments keep the order of params, which is also the order of the kParams array.
std::string callBody(const Key &key, int index)
{
    std::string args;
    for (size_t i = 0; i < key.params.size(); ++i) {
        args += i ? ", " : "";
        args += int(i) == key.selector ? "TextArg(" + key.params[i] + ")" : key.params[i];
    }
    if (key.kind == Kind::Plural)
        return "m_table.plural(" + std::to_string(index) + ", double(" + key.params[size_t(key.selector)] + "), {" +
               args + "})";
    return "m_table.format(" + std::to_string(index) + ", {" + args + "})";
}

bool writeFile(const std::string &path, const std::string &content)
{
    // Leave an unchanged file alone so the build does not recompile everything that includes it.
    std::ifstream existing(path, std::ios::binary);
    // Both reading and writing are binary, so the comparison is byte for byte. A file that does
    // not exist yet skips this and is written.
    if (existing) {
        std::stringstream old;
        old << existing.rdbuf();
        if (old.str() == content)
            return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return bool(out);
}

// Builds the group tree from the dotted keys, composes header and source side by side in memory,
// and writes both at the end. Needs a source that parse found no fault in: the code indexes by
// selector and asks each key for the text of every locale.
bool generate(const Source &source, const std::string &outDir)
{
    std::map<std::string, Group> groups;
    std::vector<std::string> order; // groups by first appearance
    auto groupOf = [&](const std::string &path) -> Group & {
        if (!groups.count(path)) {
            groups[path].path = path;
            order.push_back(path);
        }
        return groups[path];
    };
    groupOf("");
    for (int i = 0; i < int(source.keys.size()); ++i) {
        const std::vector<std::string> parts = split(source.keys[size_t(i)].key);
        std::string path;
        for (size_t p = 0; p + 1 < parts.size(); ++p) {
            // For "menu.file.open" the steps are root to "menu", then "menu" to "menu.file"; the
            // loop leaves out the last part, so path ends as the group that holds the key.
            const std::string parent = path;
            path += (p ? "." : "") + parts[p];
            // This reference has to survive the groupOf(path) below, which may insert a group.
            // std::map keeps references to its elements valid on insertion; a vector of groups
            // would not.
            Group &parentGroup = groupOf(parent);
            groupOf(path);
            if (std::find(parentGroup.children.begin(), parentGroup.children.end(), path) == parentGroup.children.end())
                parentGroup.children.push_back(path);
        }
        groupOf(path).keys.push_back(i);
    }
    // Only the first part of the path is looked up, so a flat-only "menu" also takes "menu.file"
    // out of the typed classes. Its texts still go into the data tables, where the flat lookup
    // finds them.
    auto typed = [&](const std::string &path) { return !source.flatOnly.count(path.substr(0, path.find('.'))); };
    // "menu.file" gives "file". Without a dot, rfind returns npos and npos + 1 wraps to 0, so the
    // whole name is returned.
    auto lastName = [](const std::string &path) { return path.substr(path.rfind('.') + 1); };

    std::ostringstream h, cpp;
    h << "// Generated from texts.json by tembrel_textgen; edit the text source, not this file.\n"
         "#pragma once\n\n#include \"core/i18n/text_table.h\"\n\nnamespace tembrel {\n\nnamespace texts {\n";
    cpp << "// Generated from texts.json by tembrel_textgen; edit the text source, not this file.\n"
           "#include \"i18n/translations.h\"\n\nnamespace tembrel {\n\nnamespace {\n\n";

    // Member declarations shared by the root and the groups.
    auto declareMembers = [&](const Group &group, std::ostringstream &out) {
        for (int index : group.keys) {
            const Key &key = source.keys[size_t(index)];
            const std::string name = memberName(lastName(key.key));
            if (key.kind == Kind::Plain)
                out << "    const QString " << name << ";\n";
            else
                out << "    QString " << name << "(" << signature(key) << ") const;\n";
        }
        for (const std::string &child : group.children) {
            if (typed(child))
                out << "    const texts::" << className(child) << " " << memberName(lastName(child)) << ";\n";
        }
    };
    // Writes the initialisers in the order declareMembers declares the members. The flag first
    // chooses between the colon and a comma; the returned value is still true if nothing was
    // written, so the caller knows how to begin its own initialiser.
    auto initMembers = [&](const Group &group, std::ostringstream &out, bool first) {
        for (int index : group.keys) {
            const Key &key = source.keys[size_t(index)];
            if (key.kind != Kind::Plain)
                continue;
            out << (first ? "    : " : "    , ") << memberName(lastName(key.key)) << "(table.plain(" << index << "))\n";
            first = false;
        }
        for (const std::string &child : group.children) {
            if (!typed(child))
                continue;
            out << (first ? "    : " : "    , ") << memberName(lastName(child)) << "(table)\n";
            first = false;
        }
        return first;
    };
    auto defineMethods = [&](const Group &group, const std::string &owner) {
        for (int index : group.keys) {
            const Key &key = source.keys[size_t(index)];
            if (key.kind == Kind::Plain)
                continue;
            cpp << "QString " << owner << "::" << memberName(lastName(key.key)) << "(" << signature(key)
                << ") const\n{\n    return " << callBody(key, index) << ";\n}\n\n";
        }
    };

    // Only a class with methods gets an m_table member. The header and the constructor both ask
    // this, so that the member is declared exactly where it is initialised.
    auto hasMethods = [&](const Group &group) {
        return std::any_of(group.keys.begin(), group.keys.end(),
                           [&](int index) { return source.keys[size_t(index)].kind != Kind::Plain; });
    };

    // Group classes, nested groups before the groups that hold them.
    std::vector<std::string> classes;
    // Children come before their parent because a group holds its child groups by value, and C++
    // needs the complete class for that. It is a std::function so that it can call itself.
    std::function<void(const std::string &)> visit = [&](const std::string &path) {
        for (const std::string &child : groups[path].children)
            visit(child);
        if (!path.empty() && typed(path))
            classes.push_back(path);
    };
    visit("");
    for (const std::string &path : classes) {
        const Group &group = groups[path];
        const std::string name = className(path);
        h << "\n// The texts of the group \"" << path << "\".\nclass " << name << "\n{\npublic:\n    explicit " << name
          << "(const TextTable &table);\n\n";
        declareMembers(group, h);
        if (hasMethods(group))
            h << "\nprivate:\n    const TextTable &m_table;\n";
        h << "};\n";
    }
    h << "\n} // namespace texts\n\n"
         "// The Spanish root table; TranslationsEn offers the same members with the English texts, so readers\n"
         "// always hold a Translations. Built once per locale and kept for the life of the process.\n"
         "class Translations\n{\npublic:\n    Translations();\n    virtual ~Translations() = default;\n"
         "    Translations(const Translations &) = delete;\n    Translations &operator=(const Translations &) = "
         "delete;\n\n"
         "    AppLocale locale() const { return m_table.locale(); }\n"
         "    const TextTable &table() const { return m_table; }\n"
         "    // The flat lookup by dotted key: a plain text, a text function, or nothing.\n"
         "    FlatText operator[](QStringView key) const { return m_table.lookup(key); }\n\n"
         "protected:\n    explicit Translations(const TextTable &table);\n\nprivate:\n"
         "    const TextTable &m_table;\n\npublic:\n";
    // The root's m_table is declared above these members and the group classes declare theirs
    // below, and the constructors' initialiser lists follow the same two orders.
    declareMembers(groups[""], h);
    h << "};\n\n// The English root table.\nclass TranslationsEn final : public Translations\n{\npublic:\n"
         "    TranslationsEn();\n};\n\n} // namespace tembrel\n";

    // Data.
    for (size_t i = 0; i < source.keys.size(); ++i) {
        const Key &key = source.keys[i];
        // C++ has no arrays of length zero, so a key without parameters gets no kParams array and
        // its row in kKeys uses {} instead.
        if (key.params.empty())
            continue;
        cpp << "constexpr std::u16string_view kParams" << i << "[] = {";
        for (size_t p = 0; p < key.params.size(); ++p)
            cpp << (p ? ", " : "") << literal(key.params[p]);
        cpp << "};\n";
    }
    cpp << "\nconstexpr TextKeyInfo kKeys[] = {\n";
    for (size_t i = 0; i < source.keys.size(); ++i) {
        const Key &key = source.keys[i];
        const char *kind = key.kind == Kind::Plain           ? "TextKind::Plain"
                           : key.kind == Kind::Parameterised ? "TextKind::Parameterised"
                                                             : "TextKind::Plural";
        cpp << "    {" << literal(key.key) << ", " << kind << ", "
            << (key.params.empty() ? std::string("{}") : "kParams" + std::to_string(i)) << ", " << key.selector
            << "},\n";
    }
    cpp << "};\n";
    for (const std::string &locale : kLocales) {
        cpp << "\nconstexpr TextEntry kTexts_" << locale << "[] = {\n";
        for (const Key &key : source.keys) {
            // at() throws if the locale has no text, which cannot happen after a parse without
            // faults. Rows are written for each key in source order, so row i belongs to the same
            // key as row i of kKeys.
            const Forms &forms = key.texts.at(locale);
            cpp << "    {" << literal(forms.other) << ", " << literal(forms.one) << ", " << literal(forms.zero)
                << "},\n";
        }
        cpp << "};\n";
    }
    // The generated catalogue and tables are function-local statics, built on first call. Each
    // table asks for catalog() while it is being built, so the catalogue is there first whatever
    // the start-up order.
    cpp << "\nconst TextCatalog &catalog()\n{\n    static const TextCatalog instance(kKeys);\n    return "
           "instance;\n}\n";
    for (const std::string &locale : kLocales) {
        cpp << "\nconst TextTable &table_" << locale
            << "()\n{\n    static const TextTable instance(AppLocale::" << locale << ", catalog(), kTexts_" << locale
            << ");\n    return instance;\n}\n";
    }
    cpp << "\n} // namespace\n\nnamespace texts {\n\n";
    for (const std::string &path : classes) {
        const std::string name = className(path);
        cpp << name << "::" << name << "(const TextTable &table)\n";
        const bool none = initMembers(groups[path], cpp, true);
        if (hasMethods(groups[path]))
            cpp << (none ? "    : " : "    , ") << "m_table(table)\n";
        cpp << "{\n}\n\n";
        defineMethods(groups[path], name);
    }
    cpp << "} // namespace texts\n\nTranslations::Translations() : Translations(table_es())\n{\n}\n\n"
           "Translations::Translations(const TextTable &table)\n    : m_table(table)\n";
    // Passes false because the m_table initialiser just above already wrote the colon, so each
    // member here starts with a comma.
    initMembers(groups[""], cpp, false);
    cpp << "{\n}\n\n";
    // Comes after the texts namespace is closed, since Translations lives directly in tembrel
    // while the group methods belong inside texts.
    defineMethods(groups[""], "Translations");
    cpp << "TranslationsEn::TranslationsEn() : Translations(table_en())\n{\n}\n\n} // namespace tembrel\n";

    // If the header cannot be written, the source file is left untouched and run returns 1.
    return writeFile(outDir + "/translations.h", h.str()) && writeFile(outDir + "/translations.cpp", cpp.str());
}

// Returns 2 for wrong usage, 1 for an unreadable, invalid or unsound source or a failed write, and
// 0 otherwise.
int run(int argc, char **argv)
{
    // Both forms of the command have an argc of 3, so the first argument alone tells them apart
    // and decides which one names the source.
    const bool checkOnly = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 3) {
        std::cerr << "usage: tembrel_textgen <texts.json> <output folder> | --check <texts.json>\n";
        return 2;
    }
    const std::string input = checkOnly ? argv[2] : argv[1];
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::cerr << input << ": cannot be read\n";
        return 1;
    }
    ordered_json root;
    try {
        root = ordered_json::parse(file);
    } catch (const ordered_json::exception &error) {
        std::cerr << input << ": not valid JSON: " << error.what() << '\n';
        return 1;
    }
    Faults faults;
    const Source source = parse(root, faults);
    if (!faults.empty()) {
        faults.print(input);
        return 1;
    }
    // Reached only without faults, so --check succeeds under the same conditions that let
    // generation begin, and writes no file.
    if (checkOnly)
        return 0;
    if (!generate(source, argv[2])) {
        std::cerr << argv[2] << ": the generated tables could not be written\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Catches what run does not handle itself, such as the type error value() throws when "kind"
    // is a number. The build then sees exit code 1 and a message rather than an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::cerr << "tembrel_textgen: " << error.what() << '\n';
        return 1;
    }
}
