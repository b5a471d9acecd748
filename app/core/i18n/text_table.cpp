#include "core/i18n/text_table.h"

#include <QVector>

namespace tembrel {

namespace {

QString rawText(std::u16string_view text)
{
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

} // namespace

TextArg TextArg::fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return TextArg(value.toDouble());
    default:
        return TextArg(value.toString());
    }
}

TextCatalog::TextCatalog(std::span<const TextKeyInfo> keys) : m_keys(keys)
{
    m_index.reserve(qsizetype(keys.size()));
    for (int i = 0; i < int(keys.size()); ++i)
        m_index.insert(rawText(keys[size_t(i)].key), i);
}

int TextCatalog::indexOf(QStringView key) const
{
    return m_index.value(key.toString(), -1);
}

TextTable::TextTable(AppLocale locale, const TextCatalog &catalog, std::span<const TextEntry> entries)
    : m_locale(locale), m_catalog(catalog), m_entries(entries), m_rule(pluralRuleFor(languageCode(locale)))
{
    Q_ASSERT(entries.size() == catalog.keys().size());
}

QString TextTable::plain(int index) const
{
    return rawText(m_entries[size_t(index)].other);
}

QString TextTable::format(int index, std::initializer_list<TextArg> args) const
{
    return render(index, 0, std::span(args.begin(), args.size()));
}

QString TextTable::plural(int index, double count, std::initializer_list<TextArg> args) const
{
    return render(index, count, std::span(args.begin(), args.size()));
}

QString TextTable::render(int index, double count, std::span<const TextArg> args) const
{
    const TextKeyInfo &info = m_catalog.keys()[size_t(index)];
    const TextEntry &entry = m_entries[size_t(index)];
    if (info.kind != TextKind::Plural)
        return fill(view(entry.other), info, args);
    const QStringView form = selectPluralForm(m_rule, {view(entry.zero), view(entry.one), view(entry.other)}, count);
    if (form.isEmpty())
        return TextArg(count).text();
    return fill(form, info, args);
}

QString TextTable::fill(QStringView pattern, const TextKeyInfo &info, std::span<const TextArg> args) const
{
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype pos = 0;
    while (pos < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', pos);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(u'}', open + 1);
        if (close < 0) {
            out += pattern.mid(pos);
            break;
        }
        out += pattern.mid(pos, open - pos);
        const QStringView name = pattern.mid(open + 1, close - open - 1);
        qsizetype param = -1;
        for (size_t i = 0; i < info.params.size() && i < args.size(); ++i) {
            if (view(info.params[i]) == name)
                param = qsizetype(i);
        }
        if (param >= 0)
            out += args[size_t(param)].text();
        else
            out += pattern.mid(open, close - open + 1);
        pos = close + 1;
    }
    return out;
}

FlatText TextTable::lookup(QStringView key) const
{
    const int index = m_catalog.indexOf(key);
    return index < 0 ? FlatText() : FlatText(this, index);
}

TextKind FlatText::kind() const
{
    return m_table ? m_table->catalog().keys()[size_t(m_index)].kind : TextKind::Plain;
}

QStringList FlatText::parameters() const
{
    QStringList names;
    if (m_table) {
        for (std::u16string_view name : m_table->catalog().keys()[size_t(m_index)].params)
            names.append(rawText(name));
    }
    return names;
}

QString FlatText::text() const
{
    return m_table && kind() == TextKind::Plain ? m_table->plain(m_index) : QString();
}

std::optional<QString> FlatText::operator()(const QVariantMap &args) const
{
    if (!m_table)
        return std::nullopt;
    const TextKeyInfo &info = m_table->catalog().keys()[size_t(m_index)];
    QVector<TextArg> values;
    values.reserve(qsizetype(info.params.size()));
    for (std::u16string_view name : info.params) {
        const auto found = args.constFind(rawText(name));
        if (found == args.constEnd())
            return std::nullopt;
        values.append(TextArg::fromVariant(*found));
    }
    const double count = info.selector >= 0 ? args.value(rawText(info.params[size_t(info.selector)])).toDouble() : 0;
    return m_table->render(m_index, count, std::span(values.constData(), size_t(values.size())));
}

} // namespace tembrel
