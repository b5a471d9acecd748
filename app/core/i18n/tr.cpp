/*
 * Serves texts to QML in two ways: as nested maps behind the group properties, and by dotted key
 * through t() and format(). The maps are a snapshot of the whole catalog, while t() looks into the
 * table m_table points to; rebuild() renews both, so they belong to the same table.
 */
#include "core/i18n/tr.h"

#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/log/log.h"

namespace tembrel {

namespace {

// Puts a value at a dotted path into nested maps.
void insertAt(QVariantMap &root, QStringList path, const QVariant &value)
{
    const QString head = path.takeFirst();
    if (path.isEmpty()) {
        root.insert(head, value);
        return;
    }
    // toMap() yields a copy, or an empty map when nothing is there yet, so the child has to be
    // stored back: for "home.title" the inner call puts "title" into the child and this level
    // writes it under "home".
    QVariantMap child = root.value(head).toMap();
    insertAt(child, path, value);
    root.insert(head, child);
}

} // namespace

Tr::Tr(LocaleSettings &settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &LocaleSettings::providerTableChanged, this, [this] {
        // The maps must be renewed before the signal, since bindings read them again when it
        // arrives.
        rebuild();
        Q_EMIT tableChanged();
    });
    rebuild();
}

void Tr::rebuild()
{
    m_table = &m_settings.providerTable();
    m_groups.clear();
    const TextTable &table = m_table->table();
    const auto keys = table.catalog().keys();
    for (int i = 0; i < int(keys.size()); ++i) {
        const TextKeyInfo &info = keys[size_t(i)];
        // Borrows the catalog's characters, and the key stored in an entry below shares them, so
        // they must outlive m_groups; split() makes its own copies.
        const QString key =
            QString::fromRawData(reinterpret_cast<const QChar *>(info.key.data()), qsizetype(info.key.size()));
        QVariant value;
        if (info.kind == TextKind::Plain) {
            value = table.plain(i);
        } else {
            value = QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("parameters"), table.lookup(key).parameters()}};
        }
        insertAt(m_groups, key.split(u'.'), value);
    }
}

QString Tr::locale() const
{
    return languageCode(m_table->locale());
}

QString Tr::appName() const
{
    return m_table->app_name;
}

QString Tr::t(const QString &key, const QVariantMap &args) const
{
    const FlatText found = (*m_table)[key];
    if (!found)
        return {};
    if (found.kind() == TextKind::Plain)
        return found.text();
    if (const std::optional<QString> text = found(args))
        return *text;
    logLine(QStringLiteral("i18n"),
            QStringLiteral("text %1 needs the parameters %2").arg(key, found.parameters().join(QStringLiteral(", "))));
    return {};
}

QString Tr::format(const QVariantMap &entry, const QVariantMap &args) const
{
    return t(entry.value(QStringLiteral("key")).toString(), args);
}

} // namespace tembrel
