#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Every name that arrives from outside (a sender's relative path, an archive entry, a browser's file name) passes
// through these rules before it becomes a path on disk.
namespace tembrel::naming {

// Longest segment in UTF-8 bytes; most file systems allow 255, the rest leaves room for " (i)" and ".part".
inline constexpr int kMaxNameBytes = 200;
// A longer "extension" is more likely part of the name than a type, so it is not kept when cutting.
inline constexpr int kMaxKeptExtensionBytes = 32;
// The name an entry is announced, listed or stored under when it has none of its own.
inline const QString kNamelessEntryName = QStringLiteral("archivo");

// Splits at every run of slashes and backslashes; strips control characters and surrounding white space from
// each piece, drops empty, "." and ".." pieces, and turns ":" into "_". May be empty.
QStringList safeRelativeSegments(const QString &path);

// The clean segments of `path`, each made portable.
QStringList portableSegments(const QString &path);

// A segment every common file system accepts: no reserved characters, no trailing dots or blanks, no device
// name (CON, com1, ...), at most kMaxNameBytes bytes.
QString portableSegment(const QString &segment);

// Cuts `name` to kMaxNameBytes bytes of UTF-8 at a code point boundary, keeping a short extension.
QString truncateUtf8Name(const QString &name);

// The absolute path of `relativePath` inside `destination`, or none when it would lie outside. The segments are
// cleaned but not made portable: the result is used to look up existing entries.
std::optional<QString> resolveWithinDestination(const QString &destination, const QString &relativePath);

// True when `path` is `folder` itself or lies below it; compared on whole segments, so "/a/bc" is not inside
// "/a/b". Both are taken as they are: normalise them first.
bool isWithinFolder(const QString &path, const QString &folder);

} // namespace tembrel::naming
