#pragma once

#include "core/i18n/app_locale.h"
#include "core/i18n/plural_rule.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <concepts>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace tembrel {

enum class TextKind { Plain, Parameterised, Plural };

// A value inserted into a text: a ready-made text or a number. Numbers take their plain form ("1234", "1.5"),
// with no digit grouping and "." as the decimal point in every language.
class TextArg
{
public:
    TextArg(const QString &text) : m_text(text) {}
    TextArg(QStringView text) : m_text(text.toString()) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) TextArg(I value) : m_text(QString::number(value)) {}
    template <std::floating_point F>
    TextArg(F value) : m_text(QString::number(double(value), 'g', QLocale::FloatingPointShortest))
    {
    }

    const QString &text() const { return m_text; }

    // The text form of a value handed over from QML or the flat lookup.
    static TextArg fromVariant(const QVariant &value);

private:
    QString m_text;
};

// One key as both languages share it; generated.
struct TextKeyInfo
{
    std::u16string_view key;
    TextKind kind;
    std::span<const std::u16string_view> params;
    int selector; // index into params of a plural key's count, else -1
};

// One key's text in one language; generated. A plain or parameterised key uses `other` alone.
struct TextEntry
{
    std::u16string_view other;
    std::u16string_view one;
    std::u16string_view zero;
};

// The keys of the tables and their flat index, shared by both languages.
class TextCatalog
{
public:
    explicit TextCatalog(std::span<const TextKeyInfo> keys);

    std::span<const TextKeyInfo> keys() const { return m_keys; }
    // The index of a dotted key, matched exactly; -1 for anything else (a group's name, "").
    int indexOf(QStringView key) const;

private:
    std::span<const TextKeyInfo> m_keys;
    QHash<QString, int> m_index;
};

class FlatText;

// The texts of one language over the shared catalog. Immutable; every returned plain text refers to the
// compiled-in data, so reading one allocates nothing.
class TextTable
{
public:
    TextTable(AppLocale locale, const TextCatalog &catalog, std::span<const TextEntry> entries);

    AppLocale locale() const { return m_locale; }
    const TextCatalog &catalog() const { return m_catalog; }

    QString plain(int index) const;
    // Inserts the values, given in the key's parameter order, in one pass: a value that itself holds "{name}"
    // is never substituted again.
    QString format(int index, std::initializer_list<TextArg> args) const;
    // Picks the form by the count, then inserts the values (the count among them, in parameter order).
    QString plural(int index, double count, std::initializer_list<TextArg> args) const;

    FlatText lookup(QStringView key) const;

private:
    friend class FlatText;
    QString fill(QStringView pattern, const TextKeyInfo &info, std::span<const TextArg> args) const;
    QString render(int index, double count, std::span<const TextArg> args) const;

    AppLocale m_locale;
    const TextCatalog &m_catalog;
    std::span<const TextEntry> m_entries;
    PluralRule m_rule;
};

// What the flat lookup found: nothing, a plain text, or a text function of named parameters.
class FlatText
{
public:
    FlatText() = default;

    bool isNull() const { return m_table == nullptr; }
    explicit operator bool() const { return !isNull(); }
    TextKind kind() const;
    QStringList parameters() const;

    // The text of a plain key; empty for anything else.
    QString text() const;
    // Builds the text from named values; nothing when a parameter is missing (the caller's argument error).
    std::optional<QString> operator()(const QVariantMap &args) const;

private:
    friend class TextTable;
    FlatText(const TextTable *table, int index) : m_table(table), m_index(index) {}

    const TextTable *m_table = nullptr;
    int m_index = -1;
};

} // namespace tembrel
