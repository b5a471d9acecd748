/*
 * Derives what the rows show from names and file records: a transfer's label, a fallback alias, a
 * file's listed path and the file tree. The label and the tree share one split: separators become
 * "/", the part before the first slash is the top folder, and a path without such a part is a
 * loose file. The items sessionLabel counts therefore match the top nodes buildNodes makes from
 * the same paths.
 */
#include "core/engine/queue/queue_row_parts.h"

#include "core/services/transfer/records/transfer_file.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <vector>

namespace tembrel {

namespace {

constexpr qsizetype kFingerprintAliasLength = 12;

// The path with "/" separators; most paths have no backslash, and keep their shared buffer.
QString forwardSlashes(const QString &path)
{
    if (!path.contains(QLatin1Char('\\')))
        return path;
    QString copy = path;
    copy.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return copy;
}

// The length of the top folder: the part before the first slash, when that slash is not the first character.
qsizetype topFolderLength(const QString &path)
{
    // "docs/a.txt" gives 4. "a.txt" (index -1) and "/a.txt" (index 0) both give 0, which callers
    // take as a loose file.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    return slash >= 1 ? slash : 0;
}

QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

std::optional<double> shownSpeed(std::optional<double> bytesPerSecond)
{
    // Zero, negative and NaN speeds all fail the comparison and become nullopt.
    return bytesPerSecond && *bytesPerSecond > 0 ? bytesPerSecond : std::nullopt;
}

QString listedPath(const std::optional<QString> &relativePath, const QString &fileName)
{
    const auto blank = [](const QString &text) {
        // An empty text counts as blank too, since all_of is true for an empty range.
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
    };
    return relativePath && !blank(*relativePath) ? *relativePath : fileName;
}

QString aliasFor(const QString &alias, const QString &fingerprint)
{
    if (!alias.isEmpty())
        return alias;
    if (fingerprint.isEmpty())
        return QString(kFingerprintAliasLength, QLatin1Char('0'));
    // A fingerprint shorter than the limit comes back whole, without padding.
    return fingerprint.left(kFingerprintAliasLength);
}

QString sessionLabel(const QStringList &names, const Translations &texts)
{
    if (names.isEmpty())
        return texts.queue.items(0);
    QSet<QStringView> seenFolders;
    QString firstFolder;
    QStringView lastFolder;
    qsizetype looseFiles = 0;
    // Owns the text that lastFolder and the views in seenFolders point into. Without it, the views
    // of a path whose backslashes were replaced would dangle after its turn of the loop.
    std::vector<QString> normalised;
    normalised.reserve(static_cast<size_t>(names.size()));
    for (const QString &name : names) {
        const QString &path = normalised.emplace_back(forwardSlashes(name));
        const qsizetype folderLength = topFolderLength(path);
        if (folderLength == 0) {
            ++looseFiles;
            continue;
        }
        const QStringView folder = QStringView(path).left(folderLength);
        // Entries of one folder come together: most names repeat the folder just seen.
        if (folder == lastFolder)
            continue;
        lastFolder = folder;
        if (!seenFolders.contains(folder)) {
            seenFolders.insert(folder);
            if (firstFolder.isNull())
                firstFolder = folder.toString();
        }
    }
    // "a/x", "a/y" and "b.txt" make 2 items: folder "a" and one loose file. With a count of 1 and
    // no folder there was exactly one name, so the front entry is the file to show.
    const qsizetype count = looseFiles + seenFolders.size();
    if (count == 1)
        return firstFolder.isNull() ? lastSegment(normalised.front()) : firstFolder;
    return texts.queue.items(count);
}

QList<TransferNode> buildNodes(const QList<FileRec> &records)
{
    struct Group
    {
        QString folder;
        QList<TransferNode> children;
    };
    std::vector<Group> groups;
    QHash<QString, size_t> groupIndex;
    size_t current = 0;
    QList<TransferNode> looseFiles;
    for (const FileRec &record : records) {
        const QString path = forwardSlashes(record.path);
        const qsizetype folderLength = topFolderLength(path);
        TransferNode node;
        node.totalBytes = record.size;
        node.doneBytes = record.done;
        node.bytesPerSecond = record.bytesPerSecond;
        if (folderLength == 0) {
            node.name = lastSegment(path);
            looseFiles.append(std::move(node));
            continue;
        }
        // Files of one folder come together: most records belong to the group of the record before.
        const QStringView folder = QStringView(path).left(folderLength);
        // The size check holds only before the first group exists and keeps the index in range.
        // For folders a, b, a the index goes 0, 1, 0: the lookup finds the earlier group, so a
        // returning folder gets no second node.
        if (current == groups.size() || QStringView(groups[current].folder) != folder) {
            const QString name = folder.toString();
            const auto it = groupIndex.constFind(name);
            current = it != groupIndex.constEnd() ? *it : groups.size();
            if (current == groups.size()) {
                groupIndex.insert(name, current);
                groups.push_back(Group{name, {}});
            }
        }
        // Deeper folders stay in the child's name, which keeps the tree at two levels:
        // "docs/a/b.txt" becomes "a/b.txt" under "docs".
        node.name = path.mid(folderLength + 1);
        groups[current].children.append(std::move(node));
    }

    // Sorting moves the groups and makes the indices in groupIndex stale, so it must wait until
    // every record is placed.
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.folder < b.folder; });
    QList<TransferNode> nodes;
    nodes.reserve(static_cast<qsizetype>(groups.size()) + looseFiles.size());
    for (Group &group : groups) {
        TransferNode folder;
        folder.name = group.folder;
        folder.isFolder = true;
        double speed = 0;
        for (const TransferNode &child : group.children) {
            folder.totalBytes = addSaturating(folder.totalBytes, child.totalBytes);
            folder.doneBytes = addSaturating(folder.doneBytes, child.doneBytes);
            // A finished file may still carry its last speed, which must not count. With children
            // at 10 of 10 bytes and speed 5, and 4 of 10 bytes and speed 3, the folder shows 3.
            if (child.bytesPerSecond && child.doneBytes < child.totalBytes)
                speed += *child.bytesPerSecond;
        }
        folder.bytesPerSecond = shownSpeed(speed);
        folder.children = std::move(group.children);
        nodes.append(std::move(folder));
    }
    nodes.append(std::move(looseFiles));
    return nodes;
}

} // namespace tembrel
