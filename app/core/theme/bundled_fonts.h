#pragma once

#include <QString>
#include <QStringList>

namespace tembrel {

// Registers the bundled faces from <assetDir>/fonts with the application's font database. Must run before any
// text is measured. Returns the files that could not be loaded (empty on success).
QStringList loadBundledFonts(const QString &assetDir);

} // namespace tembrel
