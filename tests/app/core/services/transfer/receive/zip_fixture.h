/*
 * Builds zip archives on disk for tests from a list of plain entry descriptions. Two helpers fill
 * in descriptions of files and folders; a link is described by filling the struct directly.
 * writeZip turns each description, in list order, into a libarchive header followed by its data.
 * Failures are raised as gtest fatal assertions, which end only writeZip itself, so the calling
 * test runs on unless it checks for them.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace tembrel::test {

// One entry of a zip archive made by a test, written as given: names are not cleaned, links stay links.
struct ZipEntry
{
    enum class Kind { File, Folder, Symlink };
    QString name;
    Kind kind = Kind::File;
    QByteArray content;   // a file's bytes
    qint64 zeroBytes = 0; // then this many zero bytes (for highly compressible entries)
    QString linkTarget;   // a link's target
    mode_t permissions = 0644;
};

inline ZipEntry fileEntry(const QString &name, const QByteArray &content)
{
    return {name, ZipEntry::Kind::File, content, 0, {}, 0644};
}

inline ZipEntry folderEntry(const QString &name)
{
    return {name, ZipEntry::Kind::Folder, {}, 0, {}, 0755};
}

// Writes a zip archive (deflate, UTF-8 names) with libarchive.
inline void writeZip(const QString &path, const std::vector<ZipEntry> &entries)
{
    archive *writer = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(writer), ARCHIVE_OK);
    ASSERT_EQ(archive_write_set_options(writer, "hdrcharset=UTF-8"), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK)
        << archive_error_string(writer);
    const QByteArray zeros(64 * 1024, '\0');
    for (const ZipEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        switch (e.kind) {
        case ZipEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The header goes out before the data, so the size must already count both parts: 3
            // content bytes and 100000 zeros give 100003.
            archive_entry_set_size(entry, e.content.size() + e.zeroBytes);
            break;
        case ZipEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ZipEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink_utf8(entry, e.linkTarget.toUtf8().constData());
            break;
        }
        archive_entry_set_perm(entry, e.permissions);
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if (!e.content.isEmpty()) {
            ASSERT_EQ(archive_write_data(writer, e.content.constData(), size_t(e.content.size())), e.content.size());
        }
        // One 64 KiB buffer is reused, so a huge entry needs little memory: 100000 zeros take two
        // writes, 65536 and then 34464.
        for (qint64 left = e.zeroBytes; left > 0; left -= zeros.size())
            archive_write_data(writer, zeros.constData(), size_t(std::min<qint64>(left, zeros.size())));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, which readers need to list the entries, so its
    // result is checked too.
    ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK) << archive_error_string(writer);
    archive_write_free(writer);
}

} // namespace tembrel::test
