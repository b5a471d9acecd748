#pragma once

#include "core/services/transfer/files/temp_paths_in_use.h"
#include "core/utils/formatters.h"
#include "features/send/send_classification.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tembrel {

// One entry of the send screen's selection: a file, or a folder with what the collector found below it. The id
// stays the entry's for as long as it is listed.
struct SelectionEntry
{
    QString id;
    std::variant<PickedFile, DroppedFolder> content;
    // Set for a text file this screen wrote: the lease keeps the cache sweep away from it while the entry is listed
    // (a send of it holds it too), and removing the entry deletes the file. Nothing else is ever deleted.
    std::shared_ptr<const TempPathLease> written;

    bool ownedByScreen() const { return written != nullptr; }
    const PickedFile *file() const { return std::get_if<PickedFile>(&content); }
    const DroppedFolder *folder() const { return std::get_if<DroppedFolder>(&content); }
};

// What a row of the selection shows.
struct SelectionRow
{
    QString name;
    QString subtitle;
    FileItemKind::Kind kind = FileItemKind::File;
};

// The selection of the send screen, in the order entries were added. Event-loop thread only.
class SendSelection
{
public:
    // New entries for what a classification found, with fresh ids; `count` grows by one per file and by every send
    // list entry of a folder (markers included).
    QList<SelectionEntry> entriesFor(const ClassifyResult &result, int &count);
    SelectionEntry entryForOwnedFile(PickedFile file, TempPathLease lease);

    void append(QList<SelectionEntry> entries);
    // The removed entry, none for an unknown id.
    std::optional<SelectionEntry> remove(const QString &id);
    void clear() { m_entries.clear(); }

    const QList<SelectionEntry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qint64 totalBytes() const;
    // Files, plus every send list entry of the folders that is no folder marker.
    int totalFileCount() const;

    // The summary pill: "0 items", "Empty folder" for a single empty folder, else the count and size.
    QString summary() const;

    // The send list in selection order; throws StateError for a file without a path.
    QList<SendFile> flatten() const;
    // The leases of the files this screen wrote, for a send that reads them after the screen is gone.
    QList<std::shared_ptr<const TempPathLease>> writtenLeases() const;

private:
    QString nextId();

    QList<SelectionEntry> m_entries;
    quint64 m_lastId = 0;
};

SelectionRow selectionRowOf(const SelectionEntry &entry);

// The row kind of the send list's own table (not the consent screen's).
FileItemKind::Kind sendKindFromName(const QString &name);

// A folder's listed name: its last path component, trailing separators ignored.
QString folderNameOf(const QString &path);

// The path is deleted without waiting; failures are ignored. Never follows a link.
void deleteOwnedFile(const QString &path);

} // namespace tembrel
