/*
 * Follows a language switch from the building of a text table to the QML bindings that show it. A
 * call to setLocale gives a coroutine; runTask drives it to its result, which is the applied
 * locale or nullopt when the call failed or a later one replaced it. The provider table trails the
 * current one by a turn of the event loop, so the tests spin before they expect the new language
 * there or in QML. Where the number, length or failure of builds matters, a counting builder is
 * handed to LocaleSettings.
 */
#include "core/i18n/locale_settings.h"
#include "core/i18n/tr.h"
#include "i18n/translations.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>

namespace tembrel {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::spin;

// Literals with accents, such as "rechazó", are decoded as UTF-8, so they compare as characters
// rather than bytes.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A table builder that counts its builds, can take its time and can fail.
struct CountingBuilder
{
    // Counts started builds, failed ones included.
    int builds = 0;
    std::chrono::milliseconds delay = 0ms;
    // How many of the next builds give a null table; at 0 they succeed.
    int failuresLeft = 0;

    // The lambda captures this, so the builder must outlive the LocaleSettings that calls it. The
    // tests declare it first, which destroys it last.
    LocaleSettings::TableBuilder function()
    {
        return [this](AppLocale locale) -> QCoro::Task<std::unique_ptr<Translations>> {
            ++builds;
            // The outcome is fixed before the wait, so an overlapping build cannot change it. With
            // failuresLeft at 1, the first build fails and leaves 0, and the second succeeds.
            const bool fail = failuresLeft > 0;
            failuresLeft -= fail ? 1 : 0;
            // Even a 0ms timer fires from the event loop, so the table is never ready within the
            // call that asked for it.
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(delay);
            co_await wait;
            if (fail)
                co_return std::unique_ptr<Translations>();
            co_return co_await build(locale);
        };
    }
};

// Spanish is readable before any locale is chosen: currentLocale is empty while current() already
// gives a table, and the builder has not run.
TEST(LocaleSettings, StartsSpanishWithOnlyTheSpanishTable)
{
    EXPECT_EQ(t().home.title, q("Dispositivos cercanos"));
    CountingBuilder builder;
    LocaleSettings settings(builder.function());
    EXPECT_FALSE(settings.currentLocale().has_value());
    EXPECT_EQ(settings.current().locale(), AppLocale::es);
    EXPECT_TRUE(settings.hasTable(AppLocale::es));
    EXPECT_FALSE(settings.hasTable(AppLocale::en));
    EXPECT_EQ(builder.builds, 0);

    const AppLocaleUtils &utils = AppLocaleUtils::instance();
    EXPECT_EQ(utils.parseLanguageCode(u"en"), AppLocale::en);
    EXPECT_EQ(utils.parseLanguageCode(u"es"), AppLocale::es);
    // The undetermined code "und" and the unsupported "fr" both fall back to Spanish.
    EXPECT_EQ(utils.parseLanguageCode(u"und"), AppLocale::es);
    EXPECT_EQ(utils.parseLanguageCode(u"fr"), AppLocale::es);
    EXPECT_EQ(languageCode(AppLocale::en), q("en"));
}

// A switch has two steps: current() changes by the time the task ends, providerTable only in a
// later turn of the event loop.
TEST(LocaleSettings, TextsSwitchBeforeTheProviderTable)
{
    LocaleSettings settings;
    EXPECT_EQ(settings.providerTable().locale(), AppLocale::es);
    QSignalSpy provider(&settings, &LocaleSettings::providerTableChanged);

    auto call = settings.setLocale(AppLocale::en);
    // English is built in a later turn: right after the call everything still reads Spanish.
    EXPECT_EQ(settings.current().home.title, q("Dispositivos cercanos"));

    EXPECT_EQ(runTask(std::move(call)), AppLocale::en);
    EXPECT_EQ(settings.current().home.title, q("Nearby devices"));
    EXPECT_EQ(settings.providerTable().locale(), AppLocale::es);
    EXPECT_EQ(provider.count(), 0);

    spin(10ms);
    EXPECT_EQ(provider.count(), 1);
    // Addresses are compared because the provider must hand out the very same table, not an equal
    // one.
    EXPECT_EQ(&settings.providerTable(), &settings.current());
}

// The entry point starts the switch without waiting for it.
TEST(LocaleSettings, DiscardedCallStillApplies)
{
    // A QCoro task starts at once and runs on when its handle is dropped, so spinning is enough to
    // finish the switch.
    LocaleSettings settings;
    (void)settings.setLocale(AppLocale::en);
    spin(20ms);
    EXPECT_EQ(settings.current().home.title, q("Nearby devices"));
    EXPECT_EQ(settings.providerTable().locale(), AppLocale::en);
}

TEST(LocaleSettings, EnglishIsBuiltOnceHoweverOftenTheLocaleFlips)
{
    CountingBuilder builder;
    LocaleSettings settings(builder.function());
    runTask(settings.setLocale(AppLocale::en));
    // The address is kept to show that each return to English reuses this table. Three flips there
    // and back still leave builds at 1, as Spanish does not go through the builder.
    const Translations *first = &settings.current();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runTask(settings.setLocale(AppLocale::es)), AppLocale::es);
        EXPECT_EQ(settings.current().common.ok, q("Aceptar"));
        EXPECT_EQ(runTask(settings.setLocale(AppLocale::en)), AppLocale::en);
        EXPECT_EQ(&settings.current(), first);
    }
    EXPECT_EQ(builder.builds, 1);
}

TEST(LocaleSettings, SameLocaleStillRefreshesTheProvider)
{
    LocaleSettings settings;
    runTask(settings.setLocale(AppLocale::es));
    // Lets the provider change of the first call pass before the spies are attached, so they count
    // the second call alone.
    spin(10ms);
    QSignalSpy locale(&settings, &LocaleSettings::localeChanged);
    QSignalSpy provider(&settings, &LocaleSettings::providerTableChanged);
    EXPECT_EQ(runTask(settings.setLocale(AppLocale::es)), AppLocale::es);
    spin(10ms);
    EXPECT_EQ(locale.count(), 0);
    EXPECT_EQ(provider.count(), 1);
    EXPECT_EQ(settings.providerTable().locale(), AppLocale::es);
}

// A slow device-language switch must not override a saved choice made after it.
TEST(LocaleSettings, LatestOverlappingCallWins)
{
    CountingBuilder builder;
    // Keeps the English build pending while the Spanish call is made.
    builder.delay = 50ms;
    LocaleSettings settings(builder.function());
    auto english = settings.setLocale(AppLocale::en);
    auto spanish = settings.setLocale(AppLocale::es);
    // Spanish needs no build, so the later call ends first. The English one then finds itself
    // replaced and gives nullopt, without touching the locale.
    EXPECT_EQ(runTask(std::move(spanish)), AppLocale::es);
    EXPECT_EQ(runTask(std::move(english)), std::nullopt);
    spin(20ms);
    EXPECT_EQ(settings.currentLocale(), AppLocale::es);
    EXPECT_EQ(settings.current().locale(), AppLocale::es);
    EXPECT_EQ(settings.providerTable().locale(), AppLocale::es);
    EXPECT_TRUE(settings.hasTable(AppLocale::en)); // built, kept for later
}

// Two calls for the same locale share one build, yet only the later one reports the locale; the
// earlier gives nullopt although English is what gets applied.
TEST(LocaleSettings, SecondCallForABuildingLocaleWaitsForIt)
{
    CountingBuilder builder;
    builder.delay = 30ms;
    LocaleSettings settings(builder.function());
    auto first = settings.setLocale(AppLocale::en);
    auto second = settings.setLocale(AppLocale::en);
    // Nothing switches to a locale whose table is not there.
    EXPECT_FALSE(settings.currentLocale().has_value());
    EXPECT_EQ(runTask(std::move(second)), AppLocale::en);
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    spin(10ms);
    EXPECT_EQ(settings.current().locale(), AppLocale::en);
    EXPECT_EQ(settings.providerTable().locale(), AppLocale::en);
    EXPECT_EQ(builder.builds, 1);
}

// A failed build is not remembered: the locale stays unset, and the next call builds again, which
// makes two builds.
TEST(LocaleSettings, FailedBuildKeepsTheLocaleAndIsTriedAgain)
{
    CountingBuilder builder;
    builder.failuresLeft = 1;
    LocaleSettings settings(builder.function());
    EXPECT_EQ(runTask(settings.setLocale(AppLocale::en)), std::nullopt);
    EXPECT_FALSE(settings.currentLocale().has_value());
    EXPECT_EQ(settings.current().locale(), AppLocale::es);
    EXPECT_EQ(runTask(settings.setLocale(AppLocale::en)), AppLocale::en);
    EXPECT_EQ(builder.builds, 2);
}

TEST(Tr, QmlBindingsFollowTheProviderTable)
{
    LocaleSettings settings;
    Tr tr(settings);
    QQmlEngine engine;
    // The bindings look up Tr when the object is created, so the property has to be set before
    // that.
    engine.rootContext()->setContextProperty(QStringLiteral("Tr"), &tr);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string title: Tr.home.title
            property string emoji: Tr.onboarding.emoji.category_animals
            property string rejected: Tr.format(Tr.queue.rejected_by, {peer: "Ana"})
            property string files: Tr.format(Tr.queue.files_count, {count: 1})
            property string locale: Tr.locale
        })",
                      QUrl());
    // Declared after the engine, so the object is destroyed before the engine it belongs to.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("title").toString(), q("Dispositivos cercanos"));
    EXPECT_EQ(object->property("emoji").toString(), q("Animales"));
    EXPECT_EQ(object->property("rejected").toString(), q("Ana rechazó la transferencia"));
    EXPECT_EQ(object->property("files").toString(), q("1 archivo"));

    runTask(settings.setLocale(AppLocale::en));
    EXPECT_EQ(object->property("title").toString(), q("Dispositivos cercanos")); // one turn later
    spin(10ms);
    EXPECT_EQ(object->property("title").toString(), q("Nearby devices"));
    EXPECT_EQ(object->property("emoji").toString(), q("Animals"));
    EXPECT_EQ(object->property("rejected").toString(), q("Ana declined the transfer"));
    EXPECT_EQ(object->property("files").toString(), q("1 file"));
    EXPECT_EQ(object->property("locale").toString(), q("en"));
}

TEST(Tr, ReadsByDottedKey)
{
    LocaleSettings settings;
    Tr tr(settings);
    EXPECT_EQ(tr.t(q("common.time_minutes_ago"), {{q("count"), 5}}), q("hace 5m"));
    EXPECT_EQ(tr.t(q("send.plural_send_to"), {{q("n"), 3}}), q("Enviar a 3"));
    EXPECT_EQ(tr.t(q("background.later")), q("Más tarde"));
    // A group path is not a text, so it reads as an empty string.
    EXPECT_EQ(tr.t(q("home")), QString());
    EXPECT_EQ(tr.t(q("queue.rejected_by")), QString()); // parameter missing
}

// Every typed group of the tables is a property of Tr, so no group is forgotten when texts are added.
TEST(Tr, ExposesEveryTypedGroup)
{
    LocaleSettings settings;
    Tr tr(settings);
    QSet<QString> groups;
    for (const TextKeyInfo &info : settings.current().table().catalog().keys()) {
        const QString key = QString::fromUtf16(info.key.data(), qsizetype(info.key.size()));
        // The first segment names the group; a key without a dot counts as its own group.
        groups.insert(key.section(u'.', 0, 0));
    }
    // These texts are read by key alone, so no property is required for them.
    groups.remove(q("background"));
    for (const QString &group : groups)
        EXPECT_GE(tr.metaObject()->indexOfProperty(group.toUtf8().constData()), 0) << group.toStdString();
}

} // namespace
} // namespace tembrel
