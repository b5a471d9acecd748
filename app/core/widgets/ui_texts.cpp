/*
 * Holds the widget texts in two fixed tables, Spanish and English, and looks them up by key in the
 * language chosen for the process. C++ and every QML engine share one instance, so a language
 * switch reaches them all through languageChanged. The formatters get their texts as small
 * functions built here: the time texts are fixed in the language current when they are built,
 * while the size units are the same in both languages.
 */
#include "core/widgets/ui_texts.h"

#include <QHash>
#include <QQmlEngine>

namespace tembrel {

namespace {

using Table = QHash<QString, QString>;

// The base table: English lookups fall back to it, so a new key belongs here first. Texts with
// {count} must keep that marker exactly, as relativeTimeTexts() replaces it with the number.
const Table &spanish()
{
    // Built on the first call and kept for the life of the process, so returning a reference is
    // fine.
    static const Table table{
        {QStringLiteral("app_name"), QStringLiteral("Tembrel")},
        {QStringLiteral("home.trusted"), QStringLiteral("De confianza")},
        {QStringLiteral("home.last_seen_now"), QStringLiteral("Visto ahora mismo")},
        {QStringLiteral("settings.color_tag"), QStringLiteral("Color de etiqueta")},
        {QStringLiteral("common.close"), QStringLiteral("Cerrar")},
        {QStringLiteral("common.save"), QStringLiteral("Guardar")},
        {QStringLiteral("common.cancel"), QStringLiteral("Cancelar")},
        {QStringLiteral("common.ok"), QStringLiteral("Aceptar")},
        {QStringLiteral("common.copy_logs"), QStringLiteral("Copiar log")},
        {QStringLiteral("common.copied_to_clipboard"), QStringLiteral("Copiado al portapapeles")},
        {QStringLiteral("common.error_detail_title"), QStringLiteral("Detalle del error")},
        {QStringLiteral("common.error_detail_subtitle"),
         QStringLiteral("Si el problema persiste, copia este log y repórtalo.")},
        {QStringLiteral("common.navbar_home"), QStringLiteral("Inicio")},
        {QStringLiteral("common.navbar_transfers"), QStringLiteral("Transferencias")},
        {QStringLiteral("common.navbar_settings"), QStringLiteral("Ajustes")},
        {QStringLiteral("common.time_now"), QStringLiteral("ahora")},
        {QStringLiteral("common.time_seconds_ago"), QStringLiteral("hace {count}s")},
        {QStringLiteral("common.time_minutes_ago"), QStringLiteral("hace {count}m")},
        {QStringLiteral("common.time_hours_ago"), QStringLiteral("hace {count}h")},
        {QStringLiteral("common.time_days_ago"), QStringLiteral("hace {count}d")},
    };
    return table;
}

// Uses the same keys as the Spanish table; a key left out here shows its Spanish text.
const Table &english()
{
    static const Table table{
        {QStringLiteral("app_name"), QStringLiteral("Tembrel")},
        {QStringLiteral("home.trusted"), QStringLiteral("Trusted")},
        {QStringLiteral("home.last_seen_now"), QStringLiteral("Last seen just now")},
        {QStringLiteral("settings.color_tag"), QStringLiteral("Colour tag")},
        {QStringLiteral("common.close"), QStringLiteral("Close")},
        {QStringLiteral("common.save"), QStringLiteral("Save")},
        {QStringLiteral("common.cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("common.ok"), QStringLiteral("OK")},
        {QStringLiteral("common.copy_logs"), QStringLiteral("Copy log")},
        {QStringLiteral("common.copied_to_clipboard"), QStringLiteral("Copied to clipboard")},
        {QStringLiteral("common.error_detail_title"), QStringLiteral("Error details")},
        {QStringLiteral("common.error_detail_subtitle"),
         QStringLiteral("If the issue persists, copy this log and report it.")},
        {QStringLiteral("common.navbar_home"), QStringLiteral("Home")},
        {QStringLiteral("common.navbar_transfers"), QStringLiteral("Transfers")},
        {QStringLiteral("common.navbar_settings"), QStringLiteral("Settings")},
        {QStringLiteral("common.time_now"), QStringLiteral("now")},
        {QStringLiteral("common.time_seconds_ago"), QStringLiteral("{count}s ago")},
        {QStringLiteral("common.time_minutes_ago"), QStringLiteral("{count}m ago")},
        {QStringLiteral("common.time_hours_ago"), QStringLiteral("{count}h ago")},
        {QStringLiteral("common.time_days_ago"), QStringLiteral("{count}d ago")},
    };
    return table;
}

} // namespace

UiTexts *UiTexts::instance()
{
    static UiTexts *texts = new UiTexts; // one language for the whole process
    return texts;
}

UiTexts *UiTexts::create(QQmlEngine *, QJSEngine *)
{
    // The engine would otherwise take ownership of the object it gets from a factory and delete it
    // with itself, while C++ and other engines still use it.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void UiTexts::setLanguage(const QString &language)
{
    // Normalised before the comparison: "fr" becomes "es", so asking for it while Spanish is
    // current changes and signals nothing. The match is exact, so "EN" selects Spanish too.
    const QString chosen = language == QLatin1String("en") ? language : QStringLiteral("es");
    if (chosen == _language)
        return;
    _language = chosen;
    Q_EMIT languageChanged();
}

// Calling this gives a QML binding no dependency on the language; the binding must also read the
// language property to follow a switch.
QString UiTexts::text(const QString &key) const
{
    const Table &table = _language == QLatin1String("en") ? english() : spanish();
    // The inner lookup supplies the default: an English miss gives the Spanish text, and a miss in
    // both gives the key.
    return table.value(key, spanish().value(key, key));
}

// The returned functions hold copies of their texts and do not refer back to this object. After a
// language switch they still give the old language, so the caller must ask for a new set.
RelativeTimeTexts UiTexts::relativeTimeTexts() const
{
    const auto counted = [this](const char *key) {
        // Looked up once here, not on each call of the returned function.
        const QString pattern = text(QLatin1String(key));
        return [pattern](qint64 count) {
            // Works on a copy because replace() edits in place and the captured pattern must keep
            // its marker: "hace {count}m" with 5 gives "hace 5m", and the next call starts from
            // the marker again.
            return QString(pattern).replace(QLatin1String("{count}"), QString::number(count));
        };
    };
    return RelativeTimeTexts{
        .now = [now = text(QStringLiteral("common.time_now"))] { return now; },
        .secondsAgo = counted("common.time_seconds_ago"),
        .minutesAgo = counted("common.time_minutes_ago"),
        .hoursAgo = counted("common.time_hours_ago"),
        .daysAgo = counted("common.time_days_ago"),
    };
}

SizeUnitTexts UiTexts::sizeUnitTexts() const
{
    static const QStringList units = {QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"),
                                      QStringLiteral("GB"), QStringLiteral("TB"), QStringLiteral("PB")};
    // value() gives an empty string for an index outside the list, such as -1 or 6, where indexing
    // would be an error. Index 1 gives "KB".
    return [](int index) { return units.value(index); };
}

} // namespace tembrel
