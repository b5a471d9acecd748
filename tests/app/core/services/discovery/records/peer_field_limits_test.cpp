/*
 * Tests the functions that bound each text, port and protocol received from a peer before it is
 * used. Plain texts go through clamp, which strips control characters, trims and cuts. Emoji,
 * colour and avatar hash are instead kept whole or emptied, because a shortened one would mean
 * something else. Port and protocol fall back to 54317 and "http". None of the inputs tried here
 * is reported as an error, so callers get a usable value in each case. Lengths are counted in
 * UTF-16 units.
 */
#include "core/services/discovery/records/peer_field_limits.h"

#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

using tembrel::Json;
namespace limits = tembrel::PeerFieldLimits;

namespace {

const QString kEmoji = QStringLiteral("😀"); // two UTF-16 units

QString letters(int n)
{
    return QString(n, u'a');
}

std::string show(const QString &text)
{
    return text.toStdString();
}

} // namespace

TEST(PeerFieldLimits, ClampRemovesControlsTrimsAndCutsAtWholeCodePoints)
{
    struct Case
    {
        QString input;
        int max;
        QString expected;
    };
    // With 63 letters and an emoji the text is 65 units; a cut at 64 would split the pair, so the
    // emoji goes and 63 remain. With 60 letters, five spaces and "xyz", the cut at 64 leaves four
    // trailing spaces, which is why trimming must also happen after the cut. U+0080 stays: of the
    // control characters, those below U+0020 and U+007F are removed.
    const Case cases[] = {
        {letters(70), 64, letters(64)},
        {letters(64), 64, letters(64)},
        {letters(63) + kEmoji, 64, letters(63)},
        {letters(62) + kEmoji, 64, letters(62) + kEmoji},
        {letters(60) + QStringLiteral("     xyz"), 64, letters(60)},
        {QStringLiteral("Sa\u0007la"), 64, QStringLiteral("Sala")},
        {QStringLiteral("  Sala \t"), 64, QStringLiteral("Sala")},
        {QStringLiteral("a\u007Fb\u0000c\u001Fd"), 64, QStringLiteral("abcd")},
        {QStringLiteral("\u0001 \u0002  \n"), 64, QString()},
        {QStringLiteral("\u0080ñ"), 64, QStringLiteral("\u0080ñ")},
        {kEmoji + kEmoji, 3, kEmoji},
        {QString(QChar(0xD83D)) + letters(5), 3, QString(QChar(0xD83D)) + letters(2)}, // a lone surrogate is one unit
    };
    for (const Case &c : cases)
        EXPECT_EQ(limits::clamp(c.input, c.max), c.expected) << show(c.input) << " max " << c.max;
}

TEST(PeerFieldLimits, NamedTextLimits)
{
    EXPECT_EQ(limits::alias(letters(65)), letters(64));
    EXPECT_EQ(limits::fingerprint(letters(200)), letters(128));
    // The first 11 characters run through "beta.", so a limit of 16 leaves five of the eight
    // digits.
    EXPECT_EQ(limits::version(QStringLiteral("1.0.0-beta.12345678")), QStringLiteral("1.0.0-beta.12345"));
    // Absent stays absent, but a model with nothing printable becomes an empty string rather than
    // nullopt.
    EXPECT_EQ(limits::modelOrNull(std::nullopt), std::nullopt);
    EXPECT_EQ(limits::modelOrNull(letters(70)), letters(64));
    EXPECT_EQ(limits::modelOrNull(QStringLiteral(" \u0007 ")), QString());
}

TEST(PeerFieldLimits, EmojiIsKeptWholeOrEmptied)
{
    // Cleaning comes before the length check, so spaces and control characters don't count towards
    // the limit.
    EXPECT_EQ(limits::emoji(QStringLiteral(" 😀\u0007 ")), kEmoji);
    const QString eight = kEmoji.repeated(8); // 16 units
    EXPECT_EQ(limits::emoji(eight), eight);
    EXPECT_EQ(limits::emoji(eight + u'x'), QString()); // 17 units
    EXPECT_EQ(limits::emoji(kEmoji.repeated(9)), QString());
    // 17 units on arrival, but 16 once the control character is gone, so it is kept.
    EXPECT_EQ(limits::emoji(QStringLiteral("\u0001") + eight), eight);
}

TEST(PeerFieldLimits, ColorTag)
{
    // Exactly one leading "#" is dropped, and six hex digits must remain. Letter case is
    // preserved, and an eight-digit value is refused rather than cut.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("0686D4"), QStringLiteral("0686D4")},
        {QStringLiteral("#0686d4"), QStringLiteral("0686d4")},
        {QStringLiteral("  #aBcDeF "), QStringLiteral("aBcDeF")},
        {QStringLiteral("##0686D4"), QString()},
        {QStringLiteral("#0686D"), QString()},
        {QStringLiteral("0686D4FF"), QString()},
        {QStringLiteral("0686G4"), QString()},
        {QStringLiteral("#"), QString()},
        {QString(), QString()},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(limits::colorTag(input), expected) << show(input);
}

TEST(PeerFieldLimits, AvatarHashIsAnchoredAtBothEnds)
{
    // The newline case matters because "$" in a regular expression also matches just before a
    // final newline, which would let "abc\n" through. Spaces aren't trimmed here, unlike in the
    // other texts.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc123XYZ"), QStringLiteral("abc123XYZ")},
        {QString(64, u'f'), QString(64, u'f')},
        {QString(65, u'f'), QString()},
        {QStringLiteral(" abc"), QString()},
        {QStringLiteral("abc\n"), QString()},
        {QStringLiteral("abc-def"), QString()},
        {QStringLiteral("ñ"), QString()},
        {QString(), QString()},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(limits::avatarHash(input), expected) << show(input);
}

TEST(PeerFieldLimits, Protocol)
{
    EXPECT_EQ(limits::protocol(QStringLiteral("HTTPS ")), QStringLiteral("https"));
    EXPECT_EQ(limits::protocol(QStringLiteral("https")), QStringLiteral("https"));
    EXPECT_EQ(limits::protocol(QStringLiteral("http")), QStringLiteral("http"));
    EXPECT_EQ(limits::protocol(QStringLiteral("ftp")), QStringLiteral("http"));
    // The whole text must equal "https" after trimming and lowercasing; starting with it isn't
    // enough.
    EXPECT_EQ(limits::protocol(QStringLiteral("https://x")), QStringLiteral("http"));
    EXPECT_EQ(limits::protocol(std::nullopt), QStringLiteral("http"));
}

TEST(PeerFieldLimits, PortFromIntegersIntegralFloatsAndText)
{
    // Numbers must be whole and lie within 1 to 65535. Text may have outer spaces or a plus sign
    // but must otherwise be plain ASCII digits, so "8080.0" fails as text although 8080.0 passes
    // as a number. The huge values check that nothing wraps round into the valid range.
    const std::pair<const char *, int> cases[] = {
        {"8080", 8080},
        {"8080.0", 8080},
        {"8080.5", 54317},
        {"\"8080\"", 8080},
        {"\" 8080 \"", 8080},
        {"\"80a\"", 54317},
        {"\"\"", 54317},
        {"0", 54317},
        {"1", 1},
        {"65535", 65535},
        {"65536", 54317},
        {"70000", 54317},
        {"-1", 54317},
        {"true", 54317},
        {"null", 54317},
        {"{}", 54317},
        {"[8080]", 54317},
        {"1e300", 54317},
        {"-0.0", 54317},
        {"65535.0", 65535},
        {"18446744073709551615", 54317},
        {"\"99999999999999999999\"", 54317},
        {"\"+8080\"", 8080},
        {"\"８０８０\"", 54317},
        {"\"8080.0\"", 54317},
        {"\"0x1F90\"", 54317},
    };
    for (const auto &[text, expected] : cases) {
        const auto value = tembrel::json::parse(std::string_view(text));
        // Stops before the dereference below if a table entry isn't valid JSON.
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(limits::port(&*value), expected) << text;
    }
    // A null pointer stands for a missing key and gives the default.
    EXPECT_EQ(limits::port(nullptr), 54317);
}
