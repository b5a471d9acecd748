#pragma once

#include <QString>

#include <filesystem>

namespace tembrel {

// A path as std::filesystem takes it, in the system's own form of file names: the bytes Qt would hand the system
// here, UTF-16 on Windows (where narrow names would go through the ANSI code page and lose what it cannot hold).
std::filesystem::path toFsPath(const QString &path);

// The reverse, with "/" as the separator on every system, as Qt writes paths.
QString fromFsPath(const std::filesystem::path &path);

// The text under which the file system tells `path` apart from other paths: the path itself where letter case
// counts, its case-folded form on Windows, whose file systems take "a.txt" and "A.txt" for one name.
QString fileSystemKey(const QString &path);

} // namespace tembrel
