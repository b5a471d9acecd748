#pragma once

#include "core/i18n/app_locale.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tembrel {

class Translations;

// Holds the built text tables and the current locale. Spanish is built when the holder is made and is what
// every reader gets while the current locale's table is not there; English is built on its first selection
// and kept.
//
// Two readers follow a switch at different times: `t()` (code without a view) switches as soon as the new
// table is ready, and the provider table (what the user interface shows, see Tr) follows one event-loop turn
// later through providerTableChanged, delivered queued.
class LocaleSettings : public QObject
{
    Q_OBJECT

public:
    // Makes a root table of a locale; may complete in a later turn. Null (or a throw) means it failed.
    using TableBuilder = std::function<QCoro::Task<std::unique_ptr<Translations>>(AppLocale)>;

    static LocaleSettings &instance();

    explicit LocaleSettings(TableBuilder builder = &build, QObject *parent = nullptr);
    ~LocaleSettings() override;

    // The current locale's table when built, else Spanish. Never fails, never waits.
    const Translations &current() const;
    // Empty until the first applied setLocale ("und", read as Spanish).
    std::optional<AppLocale> currentLocale() const { return m_current; }
    bool hasTable(AppLocale locale) const { return m_tables.count(locale) != 0; }

    // The table the user interface shows. Unset until first read, when it takes current(); afterwards it
    // changes only through the queued provider update of an applied setLocale.
    const Translations &providerTable() const;

    // Switches the current locale, building its table first when needed. When calls overlap, the latest call
    // wins: an earlier call whose table arrives later does not apply. Completes with the locale it applied, or
    // nothing when it did not (its table failed to build, or a later call took over).
    QCoro::Task<std::optional<AppLocale>> setLocale(AppLocale locale);

Q_SIGNALS:
    // Emitted inside setLocale when the current locale changes.
    void localeChanged();
    // Emitted one turn after every applied setLocale, also when the locale stayed the same.
    void providerTableChanged();
    // Internal: a table build ended, with or without a table; wakes calls waiting for that build.
    void tableBuildEnded();

private:
    QCoro::Task<bool> load(AppLocale locale);

    TableBuilder m_builder;
    std::map<AppLocale, std::unique_ptr<Translations>> m_tables;
    std::set<AppLocale> m_building;
    std::optional<AppLocale> m_current;
    mutable const Translations *m_providerTable = nullptr;
    quint64 m_lastCall = 0;
};

// The current table, for code without a view: `t().home.title`, `t().queue.rejected_by(peer)`.
const Translations &t();

} // namespace tembrel
