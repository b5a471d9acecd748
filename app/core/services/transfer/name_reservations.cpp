/*
 * Finds free destination names and holds them in a table that reservations share, so that two
 * entries do not settle on the same one. A candidate must be missing from the table and from the
 * disk; the disk is examined on a worker, or beforehand for many paths by a survey. A reservation
 * creates nothing on disk, so the move still renames without replacing and reserves another name
 * when something has appeared there meanwhile. The owner's set remembers which names to give back
 * on release.
 */
#include "core/services/transfer/name_reservations.h"

#include "core/services/transfer/exclusive_files.h"
#include "core/services/transfer/file_system_error.h"
#include "core/utils/on_worker.h"
#include "platform/errors/state_error.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace tembrel {
namespace {

enum class Presence { Missing, Folder, Other };

// lstat examines a link itself, so a link to a folder, or one whose target is gone, counts as
// Other.
Presence presenceOf(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0)
        return S_ISDIR(status.st_mode) ? Presence::Folder : Presence::Other;
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
    // Other errors throw, because they leave open whether the name is free.
    if (errno == ENOENT || errno == ENOTDIR)
        return Presence::Missing;
    throw FileSystemError(QStringLiteral("Cannot examine path"), path, errno);
}

// True when the tree below `folder` holds only folders; links are entries, not followed.
bool holdsOnlyFolders(const QString &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()), error);
    // Failures to open or to advance end the loop with the error set, so a tree that cannot be
    // read to its end does not pass as empty.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        if (!it->is_directory(error) || it->is_symlink(error))
            return false;
    }
    return !error;
}

bool occupiedNow(const QString &path, bool reuseEmptyDir)
{
    const Presence presence = presenceOf(path);
    // A part file blocks its final name too: a.txt is occupied while a.txt.part exists.
    if (presence == Presence::Other || presenceOf(path + QStringLiteral(".part")) != Presence::Missing)
        return true;
    if (presence == Presence::Folder)
        return !reuseEmptyDir || !holdsOnlyFolders(path);
    return false;
}

struct NameParts
{
    QString parent;
    QString stem;
    QString extension;
};

// The parent keeps its trailing slash, so the parts joined again give the input. Folder names are
// not split: photos.old is numbered as photos.old (1).
NameParts split(const QString &normalised, EntryKind kind)
{
    const qsizetype slash = normalised.lastIndexOf(QLatin1Char('/'));
    NameParts parts{slash < 0 ? QString() : normalised.left(slash + 1), normalised.mid(slash + 1), {}};
    if (kind == EntryKind::File) {
        const qsizetype dot = parts.stem.lastIndexOf(QLatin1Char('.'));
        // A leading dot does not start an extension: .profile becomes .profile (1), while a.tar.gz
        // becomes a.tar (1).gz.
        if (dot > 0) {
            parts.extension = parts.stem.mid(dot);
            parts.stem.truncate(dot);
        }
    }
    return parts;
}

} // namespace

NameReservations::NameReservations() : table(std::make_shared<Table>())
{
}

bool NameReservations::isReserved(const QString &path) const
{
    return table->contains(QDir::cleanPath(path));
}

QCoro::Task<QString> NameReservations::reserveUniquePath(QString path, std::shared_ptr<ReservationSet> owner,
                                                         EntryKind kind, bool reuseEmptyDir,
                                                         std::shared_ptr<const PathSurvey> survey)
{
    // A survey counts every existing folder as occupied, so it cannot serve a caller that may
    // reuse an empty one.
    return reserveIn(table, std::move(path), std::move(owner), kind, reuseEmptyDir,
                     reuseEmptyDir ? nullptr : std::move(survey));
}

QCoro::Task<QString> NameReservations::reserveIn(std::shared_ptr<Table> table, QString path,
                                                 std::shared_ptr<ReservationSet> owner, EntryKind kind,
                                                 bool reuseEmptyDir, std::shared_ptr<const PathSurvey> survey)
{
    const QString normalised = QDir::cleanPath(path);
    const NameParts parts = split(normalised, kind);
    for (int i = 0; i < kMaxCandidates; ++i) {
        // The parent is normalised and the name has no separator, so the join needs no second normalisation.
        const QString candidate = i == 0 ? normalised
                                         : parts.parent + parts.stem + QStringLiteral(" (") + QString::number(i) +
                                               QLatin1Char(')') + parts.extension;
        if (table->contains(candidate))
            continue;
        bool occupied = false;
        // A path whose survey failed is not among the examined ones; it is probed here, so that
        // its error reaches the caller.
        if (survey && survey->examined.contains(candidate)) {
            occupied = survey->occupied.contains(candidate);
        } else {
            // Named first: g++ 12 mishandles by-value arguments inside a co_await expression.
            QCoro::Task<bool> probe = pathOccupied(candidate, reuseEmptyDir);
            occupied = co_await std::move(probe);
        }
        // Another reservation may have taken the name while the disk was examined.
        if (occupied || table->contains(candidate))
            continue;
        // Nothing suspends between the check above and this insert, so no other coroutine on this
        // thread can take the candidate in between.
        table->insert(candidate);
        owner->held.insert(candidate);
        co_return candidate;
    }
    throw StateError(QStringLiteral("too_many_name_collisions: ") + path);
}

// Only the names in the owner's set leave the table. The set is emptied as well, so a second
// release cannot drop a name that someone else has reserved since.
void NameReservations::release(const std::shared_ptr<ReservationSet> &owner)
{
    if (!owner)
        return;
    for (const QString &path : std::as_const(owner->held))
        table->remove(path);
    owner->held.clear();
}

QCoro::Task<QString> NameReservations::moveToReservedPath(QString from, QString requested, QString reserved,
                                                          std::shared_ptr<ReservationSet> owner, EntryKind kind)
{
    // The table is held here across the waits, so the loop does not reach for the member after
    // resuming.
    const std::shared_ptr<Table> reservations = table;
    QString target = reserved;
    for (;;) {
        try {
            exclusive_files::renameNoReplace(from, target);
            co_return target;
        } catch (const FileSystemError &error) {
            if (error.osError() != EEXIST && error.osError() != ENOTEMPTY)
                throw;
        }
        // The clashing name stays reserved, so the search skips it: after a clash on a.txt the
        // next candidate is a (1).txt. No survey is passed, because the disk has to be examined as
        // it is now.
        QCoro::Task<QString> next = reserveIn(reservations, requested, owner, kind, false, nullptr);
        target = co_await std::move(next);
    }
}

QCoro::Task<bool> pathOccupied(QString path, bool reuseEmptyDir)
{
    auto work = startOnWorker([path, reuseEmptyDir] { return occupiedNow(path, reuseEmptyDir); });
    WorkerOutcome<bool> outcome = co_await work;
    co_return outcome.take();
}

QCoro::Task<std::shared_ptr<const PathSurvey>> surveyPaths(QStringList paths)
{
    auto work = startOnWorker([paths = std::move(paths)] {
        auto survey = std::make_shared<PathSurvey>();
        survey->examined.reserve(paths.size());
        for (const QString &path : paths) {
            const QString normalised = QDir::cleanPath(path);
            try {
                if (occupiedNow(normalised, false))
                    survey->occupied.insert(normalised);
                // Reached only when the check did not throw, so an examined path that is not in
                // the occupied set was really found free.
                survey->examined.insert(normalised);
            } catch (const FileSystemError &) {
                // Left to the reservation, which reports it.
            }
        }
        return std::shared_ptr<const PathSurvey>(std::move(survey));
    });
    WorkerOutcome<std::shared_ptr<const PathSurvey>> outcome = co_await work;
    co_return outcome.take();
}

} // namespace tembrel
