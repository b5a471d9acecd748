/*
 * Checks the Spanish and English text tables along two ways in: typed members and methods,
 * compared with literals, and lookup by dotted key, compared with the JSON source. Both tables are
 * built once and shared by the tests, which only read them. The literal cases cover punctuation,
 * argument order and plural forms, while the walk over the source covers the whole key set. The
 * last tests pin down what a lookup must refuse and how a plural form is chosen.
 */
#include "core/i18n/plural_rule.h"
#include "core/i18n/text_table.h"
#include "i18n/translations.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QRegularExpression>

#include <fstream>
#include <functional>

namespace tembrel {
namespace {

// Built on first use and then shared; being const, it cannot carry changes from one test into
// another.
const Translations &spanish()
{
    static const Translations table;
    return table;
}

// Returned as the base type, so a single reader function can be run on either language.
const Translations &english()
{
    static const TranslationsEn table;
    return table;
}

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One text in both languages: the reader is called on each table and its result compared with the
// literal for that table.
struct Case
{
    const char *name;
    // Takes the table as a parameter instead of capturing one, which is what lets a case run
    // twice.
    std::function<QString(const Translations &)> read;
    const char *spanish;
    const char *english;
};

// The typed members and methods give the texts of the tables, in both languages.
TEST(TextTables, TypedAccessorsGiveTheTextsOfBothLanguages)
{
    const std::vector<Case> cases = {
        {"plain", [](const Translations &t) { return t.home.title; }, "Dispositivos cercanos", "Nearby devices"},
        {"top level", [](const Translations &t) { return t.app_name; }, "Tembrel", "Tembrel"},
        {"ok is accept", [](const Translations &t) { return t.common.ok; }, "Aceptar", "OK"},
        {"three full stops", [](const Translations &t) { return t.receive.awaiting; }, "Esperando transferencia...",
         "Awaiting transfer..."},
        {"ellipsis", [](const Translations &t) { return t.receive.awaiting_full; }, "Esperando una transferencia…",
         "Awaiting a transfer…"},
        {"en dash", [](const Translations &t) { return t.settings.set_pin_hint; }, "4–8 dígitos", "4–8 digits"},
        {"inner quotes", [](const Translations &t) { return t.trusted_devices.empty_body; },
         "Cuando aceptes una transferencia, marca \"Recordar este dispositivo\" en el modal para agregarlo aquí. Las "
         "transferencias futuras de ese dispositivo se aceptarán automáticamente.",
         "When you accept a transfer, check \"Remember this device\" in the modal to add it here. Future transfers "
         "from that device will be auto-accepted."},
        {"nested group", [](const Translations &t) { return t.onboarding.emoji.category_tech; }, "Tech", "Tech"},
        {"skin tone", [](const Translations &t) { return t.onboarding.skin_tone.medium_dark; }, "Medio-oscuro",
         "Medium-dark"},
        {"keyword member", [](const Translations &t) { return t.common.delete_; }, "Eliminar", "Delete"},
        {"same folder name", [](const Translations &t) { return t.settings.receive_folder_default; },
         "Download/Tembrel recibidos", "Download/Tembrel recibidos"},
        {"name after", [](const Translations &t) { return t.send.pin_title(q("Ana")); }, "PIN de Ana", "Ana PIN"},
        {"quoted name", [](const Translations &t) { return t.trusted_devices.revoked_snackbar(q("Ana")); },
         "\"Ana\" eliminado de confiables", "\"Ana\" removed from trusted"},
        {"count and letter", [](const Translations &t) { return t.common.time_minutes_ago(5); }, "hace 5m", "5m ago"},
        {"two values", [](const Translations &t) { return t.transfer.progress(q("1.5 MB"), q("3 MB")); },
         "1.5 MB / 3 MB", "1.5 MB / 3 MB"},
        {"number", [](const Translations &t) { return t.transfer.percent_complete(1234); }, "1234% completado",
         "1234% complete"},
        {"decimal", [](const Translations &t) { return t.transfer.speed(12.5); }, "12.5 MB/s", "12.5 MB/s"},
        {"need before free",
         [](const Translations &t) { return t.transfer_errors.no_space_detail(q("2 GB"), q("5 GB"), q("Ana")); },
         "Ana no tiene espacio suficiente (necesita 5 GB, tiene 2 GB libres). Libera espacio en ese dispositivo y "
         "vuelve a enviar.",
         "Ana does not have enough space (needs 5 GB, has 2 GB free). Free up space on that device and resend."},
        {"count inserted, not plural", [](const Translations &t) { return t.receive.plural_overflow(3); }, "+ 3 más…",
         "+ 3 more…"},
    };
    for (const Case &c : cases) {
        // All cases fail on the same two lines below, so the trace is what tells which one it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(spanish()), q(c.spanish));
        EXPECT_EQ(c.read(english()), q(c.english));
    }
}

// One plural key read at four counts. Position i of both arrays holds the text expected for
// position i of counts in the test below.
struct PluralCase
{
    const char *name;
    // The count comes from the loop; further values, such as a size, are fixed inside the reader.
    std::function<QString(const Translations &, qint64)> read;
    std::array<const char *, 4> spanish; // n = 0, 1, 2, 5
    std::array<const char *, 4> english;
};

// No key has a zero form, so 0 takes the other form; the one form is a fixed text.
TEST(TextTables, PluralKeysPickTheirFormByCount)
{
    const std::vector<PluralCase> cases = {
        {"files",
         [](const Translations &t, qint64 n) { return t.queue.files_count(n); },
         {"0 archivos", "1 archivo", "2 archivos", "5 archivos"},
         {"0 files", "1 file", "2 files", "5 files"}},
        {"trusted",
         [](const Translations &t, qint64 n) { return t.settings.trusted_devices_count(n); },
         {"0 dispositivos", "1 dispositivo", "2 dispositivos", "5 dispositivos"},
         {"0 devices", "1 device", "2 devices", "5 devices"}},
        {"send to",
         [](const Translations &t, qint64 n) { return t.send.plural_send_to(n); },
         {"Enviar a 0", "Enviar a 1", "Enviar a 2", "Enviar a 5"},
         {"Send to 0", "Send to 1", "Send to 2", "Send to 5"}},
        {"one form without count",
         [](const Translations &t, qint64 n) { return t.receive.plural_accept_files(n); },
         {"¿Aceptar estos 0 archivos?", "¿Aceptar este archivo?", "¿Aceptar estos 2 archivos?",
          "¿Aceptar estos 5 archivos?"},
         {"Accept these 0 files?", "Accept this file?", "Accept these 2 files?", "Accept these 5 files?"}},
        {"with a size",
         [](const Translations &t, qint64 n) { return t.send.items_count(n, q("3 KB")); },
         {"0 elementos · 3 KB", "1 elemento · 3 KB", "2 elementos · 3 KB", "5 elementos · 3 KB"},
         {"0 items · 3 KB", "1 item · 3 KB", "2 items · 3 KB", "5 items · 3 KB"}},
        {"two parameters",
         [](const Translations &t, qint64 n) { return t.receive.summary(n, q("9 MB")); },
         {"0 archivos · 9 MB", "1 archivo · 9 MB", "2 archivos · 9 MB", "5 archivos · 9 MB"},
         {"0 files · 9 MB", "1 file · 9 MB", "2 files · 9 MB", "5 files · 9 MB"}},
    };
    // Must keep the order of the expected arrays. 0, 2 and 5 take the other form and 1 the one
    // form, so files_count gives "0 archivos", "1 archivo", "2 archivos" and "5 archivos".
    const std::array<qint64, 4> counts = {0, 1, 2, 5};
    for (const PluralCase &c : cases) {
        for (size_t i = 0; i < counts.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(counts[i]));
            EXPECT_EQ(c.read(spanish(), counts[i]), q(c.spanish[i]));
            EXPECT_EQ(c.read(english(), counts[i]), q(c.english[i]));
        }
    }
}

// Values that look like placeholders must come out unchanged, which matters for a peer name that
// happens to contain braces.
TEST(TextTables, ValuesAreInsertedOnceAndNeverSubstitutedAgain)
{
    // The arguments are the free space, the needed space and the peer, each given the placeholder
    // of another slot or its own. The first lands in "tiene {need} libres"; a second pass would
    // turn that into "{free}".
    EXPECT_EQ(spanish().transfer_errors.no_space_detail(q("{need}"), q("{free}"), q("{peer}")),
              q("{peer} no tiene espacio suficiente (necesita {free}, tiene {need} libres). Libera espacio en ese "
                "dispositivo y vuelve a enviar."));
    EXPECT_EQ(english().queue.rejected_by(q("{peer}")), q("{peer} declined the transfer"));
    // The flat lookup gives an optional text, hence the dereference; the same rule holds on this
    // way in.
    EXPECT_EQ(*english()[u"queue.waiting_accept"]({{q("peer"), q("{peer}")}}), q("Waiting for {peer} to accept…"));
}

TEST(TextTables, NumbersHaveNoDigitGrouping)
{
    EXPECT_EQ(TextArg(1234567).text(), q("1234567"));
    // Lies outside the 32-bit range, so a narrowing to int would show up here.
    EXPECT_EQ(TextArg(qint64(-9000000000)).text(), q("-9000000000"));
    EXPECT_EQ(TextArg(1.5).text(), q("1.5"));
    EXPECT_EQ(TextArg(1234567.25).text(), q("1234567.25"));
    EXPECT_EQ(TextArg::fromVariant(QVariant(2.0)).text(), q("2"));
}

// Reads the text source the tables were generated from.
nlohmann::ordered_json textSource()
{
    // The macro has to expand to the path of the JSON file. If the file cannot be read, parse
    // throws on the empty input and the test fails there.
    std::ifstream file(TEMBREL_TEXTS_JSON);
    return nlohmann::ordered_json::parse(file);
}

// Calling a text function with each parameter set to "{name}" gives back the source text: that checks every
// parameterised key of both tables against the source in one pass.
TEST(FlatLookup, FindsEveryKeyOfTheSourceInBothTables)
{
    const auto source = textSource();
    // The source and the catalog are both pinned to this number, so adding or removing a key means
    // changing both checks.
    ASSERT_EQ(source["keys"].size(), 374u);
    EXPECT_EQ(spanish().table().catalog().keys().size(), 374u);
    // The locale code doubles as the field name under which an entry holds its text for that
    // language.
    for (const auto &[table, locale] : {std::pair{&spanish(), "es"}, std::pair{&english(), "en"}}) {
        for (const auto &entry : source["keys"]) {
            const QString key = QString::fromStdString(entry["key"].get<std::string>());
            SCOPED_TRACE(key.toStdString() + " " + locale);
            const FlatText found = (*table)[key];
            // Ends the whole test on a missing key, since the checks below need a found text.
            ASSERT_TRUE(found);
            const std::string kind = entry["kind"];
            if (kind == "plain") {
                EXPECT_EQ(found.kind(), TextKind::Plain);
                EXPECT_EQ(found.text(), QString::fromStdString(entry[locale].get<std::string>()));
                continue;
            }
            // Each parameter gets its own placeholder as its value, for example peer gets
            // "{peer}". The filled text then equals the source text, placeholders included.
            QVariantMap args;
            for (const auto &param : entry["params"])
                args.insert(QString::fromStdString(param), QStringLiteral("{%1}").arg(QString::fromStdString(param)));
            if (kind == "parameterised") {
                EXPECT_EQ(found.kind(), TextKind::Parameterised);
                EXPECT_EQ(found(args), QString::fromStdString(entry[locale].get<std::string>()));
            } else {
                EXPECT_EQ(found.kind(), TextKind::Plural);
                const QString selector = QString::fromStdString(entry["selector"].get<std::string>());
                // Replaces the placeholder value, because the selector must be a number to choose
                // a form. 7 leads to the other form.
                args.insert(selector, 7);
                QString other = QString::fromStdString(entry[locale]["other"].get<std::string>());
                // Only the selector's placeholder is filled in the expected text; other parameters
                // still stand as their own placeholders on both sides.
                EXPECT_EQ(found(args), other.replace(QStringLiteral("{%1}").arg(selector), QStringLiteral("7")));
                // A double is used on purpose here: 1.0 has to pick the one form just as an
                // integer 1 does. The expected text is taken as it stands, so a one form may not
                // contain the selector's placeholder.
                args.insert(selector, 1.0);
                EXPECT_EQ(found(args), QString::fromStdString(entry[locale]["one"].get<std::string>()));
            }
        }
    }
}

// A lookup matches complete keys only, so groups, the empty key, extra segments, stray spaces and
// a trailing dot all give nothing.
TEST(FlatLookup, FindsNothingElse)
{
    for (const char *key : {"home", "", "Home.title", "home.title.x", "onboarding.emoji", " home.title", "home."})
        EXPECT_FALSE(spanish()[q(key)]) << key;
    // No group path of any key is itself a key, and matching is exact, letter case included.
    for (const TextKeyInfo &info : spanish().table().catalog().keys()) {
        const QString key = QString::fromUtf16(info.key.data(), qsizetype(info.key.size()));
        // Tries each prefix that ends before a dot. For "onboarding.emoji.category_tech" these are
        // "onboarding" and "onboarding.emoji"; the loop stops when indexOf gives -1.
        for (qsizetype dot = key.indexOf(u'.'); dot > 0; dot = key.indexOf(u'.', dot + 1))
            EXPECT_FALSE(spanish()[key.left(dot)]) << key.left(dot).toStdString();
        EXPECT_FALSE(spanish()[key.toUpper()]) << key.toStdString();
    }
    EXPECT_EQ(spanish()[u"common.ok"].text(), q("Aceptar"));
    EXPECT_EQ(english()[u"common.ok"].text(), q("OK"));
    // The background group has no typed accessor; the flat lookup is its only way in.
    EXPECT_EQ(spanish()[u"background.banner_title"].text(), q("Mantén Tembrel activo"));
    EXPECT_EQ(english()[u"background.title"].text(), q("Running in the background"));
}

// With a parameter missing, the call gives no value at all rather than a text with a gap, whether
// none or only some of them were passed.
TEST(FlatLookup, TextFunctionsNeedEveryParameter)
{
    const FlatText rejected = spanish()[u"queue.rejected_by"];
    EXPECT_EQ(rejected.parameters(), QStringList{q("peer")});
    EXPECT_EQ(rejected({{q("peer"), q("Ana")}}), q("Ana rechazó la transferencia"));
    EXPECT_FALSE(rejected({}).has_value());
    EXPECT_FALSE(spanish()[u"transfer.progress"]({{q("sent"), q("1 MB")}}).has_value());
    // A text with parameters has no fixed wording, so text() is empty and the call operator is the
    // way to read it.
    EXPECT_EQ(rejected.text(), QString());
}

// The one form needs a count equal to 1, so -1 and 1.5 take the other form. The zero form is used
// for 0 only if the key has one; otherwise 0 takes the other form too.
TEST(PluralRule, SelectsByNumericEquality)
{
    const PluralRule rule = pluralRuleFor(u"es");
    // The first member, the zero form, is left empty, as in the tables.
    const PluralForms oneOther{{}, u"one", u"other"};
    EXPECT_EQ(selectPluralForm(rule, oneOther, 1.0), u"one");
    EXPECT_EQ(selectPluralForm(rule, oneOther, 0), u"other");
    EXPECT_EQ(selectPluralForm(rule, oneOther, -1), u"other");
    EXPECT_EQ(selectPluralForm(rule, oneOther, 1.5), u"other");
    const PluralForms withZero{u"zero", u"one", u"other"};
    EXPECT_EQ(selectPluralForm(pluralRuleFor(u"en"), withZero, 0), u"zero");
    // A language without its own rule gets the default one.
    EXPECT_EQ(selectPluralForm(pluralRuleFor(u"fr"), withZero, 1), u"one");
    // With no form to choose from, the result is an empty view rather than a failure.
    EXPECT_TRUE(selectPluralForm(rule, PluralForms{}, 3).isEmpty());
}

} // namespace
} // namespace tembrel
