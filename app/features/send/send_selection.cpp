/*
 * Keeps the ordered list behind the send screen and turns it into what others need: row texts, a
 * summary, a flat send list and the leases a send must hold. Entries are first made by entriesFor
 * or entryForOwnedFile, which hand out ids, and join the list only through append. Sizes and
 * counts are worked out from the entries on each call, so no total has to be kept in step with the
 * list.
 */
#include "features/send/send_selection.h"

#include "platform/errors/state_error.h"

#include <QFile>
#include <QtConcurrent>

namespace tembrel {
namespace {

// The fixed message for a picked file the picker could not prepare.
QString noReadablePathMessage(const QString &name)
{
    return QStringLiteral("El archivo \"%1\" no tiene ruta legible. Esto suele pasar cuando el selector del sistema "
                          "no pudo preparar el archivo (permisos denegados, archivo remoto sin conexión, o "
                          "almacenamiento lleno). Vuelve a intentarlo.")
        .arg(name);
}

int filesOf(const CollectResult &contents)
{
    return int(std::count_if(contents.files.begin(), contents.files.end(),
                             [](const SendFile &entry) { return !entry.isDirectory; }));
}

} // namespace

QString SendSelection::nextId()
{
    // The counter is raised first, so ids begin at entry-1, and clearing the list does not reset
    // it, so a removed entry's id does not come back.
    return QStringLiteral("entry-%1").arg(++m_lastId);
}

QList<SelectionEntry> SendSelection::entriesFor(const ClassifyResult &result, int &count)
{
    QList<SelectionEntry> entries;
    for (const DroppedEntry &dropped : result.entries) {
        if (const auto *folder = std::get_if<DroppedFolder>(&dropped)) {
            entries.append(SelectionEntry{nextId(), *folder, nullptr});
            // Markers count here: one file plus a folder whose list holds two files and one marker
            // raises the count by 4, while totalFileCount gives 3 for the same entries.
            count += int(folder->contents.files.size());
        } else {
            entries.append(SelectionEntry{nextId(), std::get<DroppedFile>(dropped).file, nullptr});
            count += 1;
        }
    }
    return entries;
}

SelectionEntry SendSelection::entryForOwnedFile(PickedFile file, TempPathLease lease)
{
    // The lease becomes shared so that the entry and a running send can both hold it; it ends when
    // the last of them lets go.
    return SelectionEntry{nextId(), std::move(file), std::make_shared<const TempPathLease>(std::move(lease))};
}

void SendSelection::append(QList<SelectionEntry> entries)
{
    m_entries.append(std::move(entries));
}

std::optional<SelectionEntry> SendSelection::remove(const QString &id)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return m_entries.takeAt(i);
    }
    return std::nullopt;
}

qint64 SendSelection::totalBytes() const
{
    qint64 total = 0;
    for (const SelectionEntry &entry : m_entries)
        total += entry.file() ? entry.file()->size : entry.folder()->contents.totalBytes;
    return total;
}

int SendSelection::totalFileCount() const
{
    int count = 0;
    for (const SelectionEntry &entry : m_entries)
        count += entry.file() ? 1 : filesOf(entry.folder()->contents);
    return count;
}

QString SendSelection::summary() const
{
    const auto &texts = t().send;
    if (m_entries.isEmpty())
        return texts.zero_items;
    if (m_entries.size() == 1 && m_entries.front().folder() && totalFileCount() == 0)
        return texts.empty_folder;
    return texts.items_count(totalFileCount(), formatBytes(totalBytes()));
}

QList<SendFile> SendSelection::flatten() const
{
    QList<SendFile> files;
    for (const SelectionEntry &entry : m_entries) {
        if (const DroppedFolder *folder = entry.folder()) {
            files.append(folder->contents.files);
            continue;
        }
        const PickedFile &file = *entry.file();
        // One file without a path fails the whole list, so the caller gets every entry or none.
        if (file.path.isEmpty())
            throw StateError(noReadablePathMessage(file.name));
        files.append(SendFile{file.path, std::nullopt, false});
    }
    return files;
}

QList<std::shared_ptr<const TempPathLease>> SendSelection::writtenLeases() const
{
    QList<std::shared_ptr<const TempPathLease>> leases;
    for (const SelectionEntry &entry : m_entries) {
        if (entry.written)
            leases.append(entry.written);
    }
    return leases;
}

SelectionRow selectionRowOf(const SelectionEntry &entry)
{
    if (const PickedFile *file = entry.file())
        return {file->name, file->size < 1 ? QStringLiteral("—") : formatBytes(file->size),
                sendKindFromName(file->name)};
    const DroppedFolder &folder = *entry.folder();
    const QList<SendFile> &files = folder.contents.files;
    // A list holding just one folder marker is shown as an empty folder; otherwise the row gives
    // the length of the list, markers included.
    const bool empty = files.size() == 1 && files.front().isDirectory;
    return {folderNameOf(folder.path),
            empty ? t().send.empty_folder
                  : t().send.folder_summary(int(files.size()), formatBytes(folder.contents.totalBytes)),
            FileItemKind::File};
}

FileItemKind::Kind sendKindFromName(const QString &name)
{
    static const QList<std::pair<QStringList, FileItemKind::Kind>> table = {
        {{QStringLiteral(".pdf")}, FileItemKind::Doc},
        {{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
          QStringLiteral(".webp")},
         FileItemKind::Image},
        {{QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".mkv"), QStringLiteral(".webm")},
         FileItemKind::Video},
        {{QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac")}, FileItemKind::Audio},
    };
    // Matching ignores case and looks at the end of the name only: FOTO.JPG becomes foto.jpg and
    // gives Image, while a.pdf.zip matches no ending and falls through to File.
    const QString lower = name.toLower();
    for (const auto &[endings, kind] : table) {
        for (const QString &ending : endings) {
            if (lower.endsWith(ending))
                return kind;
        }
    }
    return FileItemKind::File;
}

QString folderNameOf(const QString &path)
{
    QString trimmed = path;
    // The size check keeps the root: /data/docs// is cut to /data/docs, but / stays as it is
    // instead of becoming empty.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return lastPathComponent(trimmed);
}

// Runs on Qt's global thread pool so that a slow disk does not hold up the event loop. The path is
// captured by value because the caller's string may be gone before the task runs.
void deleteOwnedFile(const QString &path)
{
    (void)QtConcurrent::run([path] { QFile::remove(path); });
}

} // namespace tembrel
