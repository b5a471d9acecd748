#include "core/i18n/locale_settings.h"

#include "i18n/translations.h"
#include "platform/log/log.h"

#include <QCoroSignal>
#include <QPointer>

namespace tembrel {

LocaleSettings &LocaleSettings::instance()
{
    // Never destroyed: the tables are shared by every reader until the process ends.
    static LocaleSettings *const settings = new LocaleSettings();
    return *settings;
}

LocaleSettings::LocaleSettings(TableBuilder builder, QObject *parent) : QObject(parent), m_builder(std::move(builder))
{
    m_tables.emplace(AppLocale::es, buildSync(AppLocale::es));
}

LocaleSettings::~LocaleSettings() = default;

const Translations &LocaleSettings::current() const
{
    // Before the first switch the locale is undefined, which resolves to the base locale.
    const auto found = m_tables.find(m_current.value_or(AppLocaleUtils::instance().baseLocale()));
    return found != m_tables.end() ? *found->second : *m_tables.at(AppLocale::es);
}

const Translations &LocaleSettings::providerTable() const
{
    if (!m_providerTable)
        m_providerTable = &current();
    return *m_providerTable;
}

QCoro::Task<std::optional<AppLocale>> LocaleSettings::setLocale(AppLocale locale)
{
    const quint64 call = ++m_lastCall;
    QPointer<LocaleSettings> self(this);
    const bool loaded = co_await load(locale);
    if (!self || !loaded || call != m_lastCall)
        co_return std::nullopt;

    if (m_current != locale) {
        m_current = locale;
        Q_EMIT localeChanged();
    }
    // The user interface follows one turn later, and always with the table that t() returns by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_providerTable = &current();
            Q_EMIT providerTableChanged();
        },
        Qt::QueuedConnection);
    co_return locale;
}

QCoro::Task<bool> LocaleSettings::load(AppLocale locale)
{
    QPointer<LocaleSettings> self(this);
    while (!m_tables.count(locale)) {
        if (m_building.count(locale)) {
            // Wait for the running build: applying a locale whose table is missing would show Spanish.
            co_await qCoro(this, &LocaleSettings::tableBuildEnded);
            if (!self)
                co_return false;
            if (!m_tables.count(locale) && !m_building.count(locale))
                co_return false; // that build failed
            continue;
        }
        m_building.insert(locale);
        std::unique_ptr<Translations> table;
        QString failure = QStringLiteral("no table was made");
        try {
            table = co_await m_builder(locale);
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        if (!self)
            co_return false;
        // Clear the mark either way, so a later call tries again after a failure.
        m_building.erase(locale);
        const bool built = table != nullptr;
        if (built)
            m_tables.emplace(locale, std::move(table));
        else
            logLine(QStringLiteral("i18n"),
                    QStringLiteral("could not load the %1 texts: %2").arg(languageCode(locale), failure));
        Q_EMIT tableBuildEnded();
        if (!built)
            co_return false;
    }
    co_return true;
}

const Translations &t()
{
    return LocaleSettings::instance().current();
}

} // namespace tembrel
