/*
 * Checks the web receiver's page as bytes, without a browser: its language and encoding, that its
 * memory is shared, that its script avoids the calls that turn text into markup, and that its
 * fonts agree with the font table and the bundled files. The fonts are looked up beside the test
 * executable.
 */
#include "core/services/transfer/web/web_page.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

using namespace tembrel;

namespace {

TEST(WebPage, IsOneSpanishUtf8Document)
{
    const QByteArray page = webPageHtml();
    ASSERT_TRUE(page.startsWith("<!DOCTYPE html>\n<html lang=\"es\">"));
    EXPECT_TRUE(page.contains("<title>TemBrel</title>"));
    EXPECT_TRUE(page.trimmed().endsWith("</html>"));
    const QString text = QString::fromUtf8(page);
    // Decoding puts a replacement character in place of invalid bytes, so the way back gives the
    // same bytes only for valid UTF-8.
    EXPECT_EQ(text.toUtf8(), page) << "not valid UTF-8";
    EXPECT_TRUE(text.contains(u"Arrastra archivos o carpetas aquí"));
    EXPECT_TRUE(text.contains(u"Sin conexión — reañade el archivo para reanudar"));
}

TEST(WebPage, IsSharedNotCopiedOnEachRequest)
{
    // Both results live until the end of the statement, so separate copies could not have the same
    // address.
    EXPECT_EQ(webPageHtml().constData(), webPageHtml().constData());
}

// File names come from other machines: the page's script must never hand a text to the HTML parser.
TEST(WebPage, NeverParsesTextAsMarkup)
{
    const QString page = QString::fromUtf8(webPageHtml());
    for (const auto *sink :
         {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "createContextualFragment"})
        EXPECT_FALSE(page.contains(QLatin1StringView(sink))) << sink;
}

// The page asks for exactly the fonts of the table, and each one is bundled with the application as TrueType.
TEST(WebPage, LoadsOnlyTheBundledFonts)
{
    QSet<QString> requested;
    const QRegularExpression url(QStringLiteral(R"re(url\("([^"]+)"\))re"));
    for (const auto &match : url.globalMatch(QString::fromUtf8(webPageHtml())))
        requested.insert(match.captured(1));

    QSet<QString> table;
    const QString fontDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts/");
    for (const WebPageFont &font : webPageFonts()) {
        table.insert(QString(font.requestPath));
        QFile file(fontDir + QString(font.fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // The length is given because the signature begins with a zero byte, where a plain C
        // string would end.
        EXPECT_EQ(file.read(4), QByteArray("\x00\x01\x00\x00", 4)) << file.fileName().toStdString();
    }
    EXPECT_EQ(requested, table);
    EXPECT_EQ(table.size(), 5);
}

} // namespace
