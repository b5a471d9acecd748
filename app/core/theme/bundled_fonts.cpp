/*
 * Adds the .ttf files of the fonts folder in name order and collects the paths that fail instead
 * of stopping at the first.
 */
#include "core/theme/bundled_fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace tembrel {

QStringList loadBundledFonts(const QString &assetDir)
{
    const QDir fonts(QDir(assetDir).filePath(QStringLiteral("fonts")));
    QStringList failed;
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    // A missing or empty folder is itself reported as a failure.
    if (files.isEmpty())
        failed << fonts.path();
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            failed << fonts.filePath(file);
    }
    return failed;
}

} // namespace tembrel
