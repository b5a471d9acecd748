#pragma once

#include <archive.h>

#include <cstddef>

// libarchive opens a file by its name in the system's own form, as toFsPath(path).c_str() gives it: bytes here,
// UTF-16 on Windows (whose narrow names would go through the ANSI code page).
namespace tembrel::archive_file_name {

inline int openForReading(archive *reader, const char *path, std::size_t blockBytes)
{
    return archive_read_open_filename(reader, path, blockBytes);
}

inline int openForReading(archive *reader, const wchar_t *path, std::size_t blockBytes)
{
    return archive_read_open_filename_w(reader, path, blockBytes);
}

inline int openForWriting(archive *writer, const char *path)
{
    return archive_write_open_filename(writer, path);
}

inline int openForWriting(archive *writer, const wchar_t *path)
{
    return archive_write_open_filename_w(writer, path);
}

} // namespace tembrel::archive_file_name
