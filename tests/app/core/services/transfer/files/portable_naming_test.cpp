/*
 * Tables of inputs and expected results for the functions that turn a path string into file names
 * and places below a folder. Splitting drops what cannot be a name, then each segment is rewritten
 * for portability and cut to 200 bytes of UTF-8. The last test joins segments to a root and checks
 * the question of whether one path lies within another. It all works on strings alone, with no
 * disk access and no shared state, so rows may be added in any order.
 */
#include "core/services/transfer/files/portable_naming.h"

#include <gtest/gtest.h>

namespace tembrel::naming {
namespace {

// An empty expected list means that no part of the input survives as a name.
struct SegmentsCase
{
    QString input;
    QStringList expected;
};

// Both slashes separate, and "..", "." and empty parts are dropped rather than resolved or
// refused. Control characters and outer white space go before that check: " .. " must be
// recognised as "..", or it would survive as a segment. The colon becomes an underscore, so "C:"
// cannot act as a drive.
TEST(PortableNaming, SafeRelativeSegments)
{
    const SegmentsCase cases[] = {
        {QStringLiteral("a/b\\c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("../x"), {QStringLiteral("x")}},
        {QStringLiteral("./x/."), {QStringLiteral("x")}},
        {QStringLiteral("..\\..\\etc/passwd"), {QStringLiteral("etc"), QStringLiteral("passwd")}},
        {QStringLiteral("/abs//path\\\\\\x"), {QStringLiteral("abs"), QStringLiteral("path"), QStringLiteral("x")}},
        {QStringLiteral("C:\\Windows\\x"), {QStringLiteral("C_"), QStringLiteral("Windows"), QStringLiteral("x")}},
        {QStringLiteral("C:"), {QStringLiteral("C_")}},
        {QStringLiteral("be\u0007ll"), {QStringLiteral("bell")}},
        {QStringLiteral(" \u00a0\ufeffname.txt\u3000 "), {QStringLiteral("name.txt")}},
        {QStringLiteral(". /\u0001\u0002/ .. /a"), {QStringLiteral("a")}},
        {QStringLiteral("///"), {}},
        {QStringLiteral("  /\t/ \\ "), {}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safeRelativeSegments(c.input), c.expected) << c.input.toStdString();
}

// A device name is matched without regard to case against the part before the first dot:
// "Aux.tar.gz" has the stem "Aux" and gets an underscore, while "com10" is no match. Trailing
// spaces and dots go first, so "prn " is still caught. Superscript one to three count as port
// digits, but the accent U+00B4 does not.
TEST(PortableNaming, PortableSegment)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("CON.txt"), QStringLiteral("_CON.txt")},
        {QStringLiteral("com1"), QStringLiteral("_com1")},
        {QStringLiteral("LPT9.log"), QStringLiteral("_LPT9.log")},
        {QStringLiteral("Aux.tar.gz"), QStringLiteral("_Aux.tar.gz")},
        {QStringLiteral("nul"), QStringLiteral("_nul")},
        {QStringLiteral("console.txt"), QStringLiteral("console.txt")},
        {QStringLiteral("com10"), QStringLiteral("com10")},
        {QStringLiteral("prn "), QStringLiteral("_prn")},
        {QStringLiteral("COM\u00b9.txt"), QStringLiteral("_COM\u00b9.txt")},
        {QStringLiteral("lpt\u00b3"), QStringLiteral("_lpt\u00b3")},
        {QStringLiteral("CONIN$"), QStringLiteral("_CONIN$")},
        {QStringLiteral("conout$.log"), QStringLiteral("_conout$.log")},
        {QStringLiteral("COM\u00b4"), QStringLiteral("COM\u00b4")},
        {QStringLiteral("conin$x"), QStringLiteral("conin$x")},
        {QStringLiteral("a<b>c:d\"e|f?g*h\u007f"), QStringLiteral("a_b_c_d_e_f_g_h_")},
        {QStringLiteral("name. . .."), QStringLiteral("name")},
        {QStringLiteral("..."), QStringLiteral("_")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
        {QStringLiteral("\u00e9t\u00e9 \U0001F600.jpg"), QStringLiteral("\u00e9t\u00e9 \U0001F600.jpg")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(portableSegment(input), expected) << input.toStdString();
}

TEST(PortableNaming, PortableSegmentsOfAPath)
{
    // ".." disappears, "CON" gets its underscore, and "a?.txt." has the question mark replaced and
    // the last dot trimmed.
    EXPECT_EQ(portableSegments(QStringLiteral("../CON/a?.txt.")),
              (QStringList{QStringLiteral("_CON"), QStringLiteral("a_.txt")}));
    // Nothing left gives an empty list, unlike portableSegment, which turns "..." into "_".
    EXPECT_TRUE(portableSegments(QStringLiteral("../..")).isEmpty());
}

TEST(PortableNaming, TruncateKeepsShortExtensionAtCodePointBoundary)
{
    // 150 two-byte letters and ".txt": 304 bytes, cut to 98 letters and the extension.
    const QString longName = QString(150, QChar(0x00e9)) + QStringLiteral(".txt");
    const QString cut = truncateUtf8Name(longName);
    EXPECT_EQ(cut, QString(98, QChar(0x00e9)) + QStringLiteral(".txt"));
    EXPECT_EQ(cut.toUtf8().size(), 200);
    // portableSegment applies the same cut, so its result needs no separate truncation.
    EXPECT_EQ(portableSegment(longName), cut);

    // A 40-byte extension is not kept: the first 200 bytes, never half a code point.
    const QString longExtension = QString(130, QChar(0x00e9)) + QLatin1Char('.') + QString(39, QLatin1Char('x'));
    ASSERT_EQ(longExtension.toUtf8().size(), 300);
    EXPECT_EQ(truncateUtf8Name(longExtension), QString(100, QChar(0x00e9)));
    // The one-byte "a" puts each letter at an odd offset: 1 + 99 * 2 = 199, and another letter
    // would end at byte 201.
    const QString odd = QLatin1Char('a') + longExtension;
    EXPECT_EQ(truncateUtf8Name(odd), QLatin1Char('a') + QString(99, QChar(0x00e9)));
    EXPECT_EQ(truncateUtf8Name(odd).toUtf8().size(), 199);

    // Emoji (four bytes, two UTF-16 units) are never split.
    QString emoji;
    for (int i = 0; i < 60; ++i)
        emoji += QStringLiteral("\U0001F600");
    // Fifty emoji fit: 50 * 4 = 200 bytes and 50 * 2 = 100 UTF-16 units.
    EXPECT_EQ(truncateUtf8Name(emoji).toUtf8().size(), 200);
    EXPECT_EQ(truncateUtf8Name(emoji).size(), 100);

    // Exactly 200 bytes stays; white space before the kept extension goes; a leading dot is no extension.
    const QString exact(200, QLatin1Char('a'));
    EXPECT_EQ(truncateUtf8Name(exact), exact);
    // The extension leaves 196 bytes for the stem, which are 195 letters and one space; that space
    // is then trimmed.
    EXPECT_EQ(truncateUtf8Name(QString(195, QLatin1Char('a')) + QString(10, QLatin1Char(' ')) + QStringLiteral(".txt")),
              QString(195, QLatin1Char('a')) + QStringLiteral(".txt"));
    EXPECT_EQ(truncateUtf8Name(QLatin1Char('.') + QString(250, QLatin1Char('b'))),
              QLatin1Char('.') + QString(199, QLatin1Char('b')));
}

// Since ".." is dropped, "../../recv2/x" ends in a subfolder named recv2 and not in the sibling of
// the root. Empty input yields the root itself, without the trailing slash it was passed with.
TEST(PortableNaming, ResolveWithinDestinationStaysOnSegmentBoundaries)
{
    const QString root = QStringLiteral("/data/recv");
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral(""), root},
        {QStringLiteral("."), root},
        {QStringLiteral("a/b"), QStringLiteral("/data/recv/a/b")},
        {QStringLiteral("../x"), QStringLiteral("/data/recv/x")},
        {QStringLiteral("../../recv2/x"), QStringLiteral("/data/recv/recv2/x")},
        {QStringLiteral("..\\..\\etc"), QStringLiteral("/data/recv/etc")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("/data/recv/etc/passwd")},
        {QStringLiteral("C:\\x"), QStringLiteral("/data/recv/C_/x")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(resolveWithinDestination(root + QStringLiteral("/"), input), expected) << input.toStdString();

    EXPECT_TRUE(isWithinFolder(QStringLiteral("/data/recv/a"), root));
    EXPECT_TRUE(isWithinFolder(root, root));
    // A bare prefix comparison would accept this path, because "/data/recv2/a" begins with
    // "/data/recv".
    EXPECT_FALSE(isWithinFolder(QStringLiteral("/data/recv2/a"), root));
    EXPECT_FALSE(isWithinFolder(QStringLiteral("/data"), root));
    // The root "/" already ends in a separator; adding a second one before comparing would reject
    // everything below it.
    EXPECT_TRUE(isWithinFolder(QStringLiteral("/x"), QStringLiteral("/")));
}

} // namespace
} // namespace tembrel::naming
