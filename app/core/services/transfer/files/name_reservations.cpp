/*
 * Finds a free name for a path and holds it in a shared table until its owner releases it. settle
 * goes through the numbered names without touching the disk, helped by a survey if there is one;
 * for a name the survey does not cover, reserveIn asks pathOccupied on a worker and then looks at
 * the table again. take enters a name in both the table and the owner's set, and release uses that
 * set to clear the table. moveToReservedPath does the rename and reserves another name if the
 * target turns out to be taken.
 */
#include "core/services/transfer/files/name_reservations.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/fs_path.h"
#include "core/services/transfer/files/path_kind.h"
#include "core/utils/on_worker.h"
#include "platform/errors/state_error.h"

#include <QCoroFuture>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace tembrel {
namespace {

// True when the tree below `folder` holds only folders; links are entries, not followed.
bool holdsOnlyFolders(const QString &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(toFsPath(folder), error);
    // A failure to open or step through the tree ends the loop and gives false, so an unreadable
    // folder is not taken for an empty one.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // is_directory follows links, so a link to a folder passes it and needs the second test.
        if (!it->is_directory(error) || it->is_symlink(error))
            return false;
    }
    return !error;
}

// A name also counts as occupied when only its part file exists: "a.txt" is refused while
// "a.txt.part" is there. With `reuseEmptyDir` a folder is free as long as its tree holds nothing
// but folders.
bool occupiedNow(const QString &path, bool reuseEmptyDir)
{
    const PathKind kind = pathKindOf(path);
    if (kind == PathKind::File || kind == PathKind::Other ||
        pathKindOf(path + QStringLiteral(".part")) != PathKind::Missing)
        return true;
    if (kind == PathKind::Folder)
        return !reuseEmptyDir || !holdsOnlyFolders(path);
    return false;
}

// The fewest paths one worker surveys: for fewer, a worker trip of their own costs more than it saves.
constexpr qsizetype kMinSurveyShare = 256;

PathSurvey surveyShare(const QStringList &paths, qsizetype from, qsizetype to)
{
    PathSurvey survey;
    survey.occupied.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        // The survey is keyed by cleaned paths, the form in which reserveIn looks candidates up.
        const QString normalised = QDir::cleanPath(paths.at(i));
        try {
            survey.occupied.insert(normalised, occupiedNow(normalised, false));
        } catch (const FileSystemError &) {
            // Left to the reservation, which reports it.
        }
    }
    return survey;
}

} // namespace

// The names tried for one path in turn: "name", "stem (1)ext", "stem (2)ext", ...
class NameReservations::Candidates
{
public:
    // `normalised` is the path as normalised; a file's extension is the part from its last dot (a leading dot starts
    // no extension), a folder has none.
    Candidates(QString normalised, EntryKind kind) : m_normalised(std::move(normalised))
    {
        const qsizetype nameStart = m_normalised.lastIndexOf(QLatin1Char('/')) + 1;
        m_extensionStart = m_normalised.size();
        if (kind == EntryKind::File) {
            const qsizetype dot = m_normalised.lastIndexOf(QLatin1Char('.'));
            // The comparison also rules out a dot in a parent folder: in "/v1.2/readme" the name
            // starts at 6 and the dot is at 3. For "/in/a.tar.gz" the last dot is at 9, so the
            // first alternative is "/in/a.tar (1).gz".
            if (dot > nameStart)
                m_extensionStart = dot;
        }
    }

    // The parent is normalised and the name has no separator, so the join needs no second normalisation.
    QString at(int index) const
    {
        if (index == 0)
            return m_normalised;
        const QStringView whole(m_normalised);
        QString name;
        name.reserve(m_normalised.size() + 8);
        name.append(whole.left(m_extensionStart))
            .append(QLatin1String(" ("))
            .append(QString::number(index))
            .append(QLatin1Char(')'))
            .append(whole.mid(m_extensionStart));
        return name;
    }

private:
    QString m_normalised;
    // Equals the length of the path when there is no extension, which puts the number at the very
    // end.
    qsizetype m_extensionStart = 0;
};

// No value means the survey did not record the path, which is not the same as free.
std::optional<bool> PathSurvey::occupiedAt(const QString &path) const
{
    const auto found = occupied.constFind(path);
    return found == occupied.constEnd() ? std::nullopt : std::optional<bool>(*found);
}

NameReservations::NameReservations() : table(std::make_shared<Table>())
{
}

// Does not check whether the name is taken: callers look in the table first, with no suspension
// between that look and this call.
void NameReservations::take(Table &table, ReservationSet &owner, const QString &path)
{
    table.insert(fileSystemKey(path));
    owner.held.insert(path);
}

bool NameReservations::isReserved(const QString &path) const
{
    return table->contains(fileSystemKey(QDir::cleanPath(path)));
}

QCoro::Task<QString> NameReservations::reserveUniquePath(QString path, std::shared_ptr<ReservationSet> owner,
                                                         EntryKind kind, bool reuseEmptyDir,
                                                         std::shared_ptr<const PathSurvey> survey)
{
    // The survey counts every existing folder as occupied, so it is dropped when an empty one may
    // be reused, and the disk is asked instead.
    return reserveIn(table, std::move(path), std::move(owner), kind, reuseEmptyDir,
                     reuseEmptyDir ? nullptr : std::move(survey));
}

// Returns the path it reserved, or the index of the first name only the disk can settle, or
// kMaxCandidates when the names run out. With "a.txt" in the table, "a (1).txt" surveyed as
// occupied and "a (2).txt" not surveyed, it returns 2.
std::variant<QString, int> NameReservations::settle(Table &table, const Candidates &candidates, int from,
                                                    ReservationSet &owner, const PathSurvey *survey)
{
    for (int i = from; i < kMaxCandidates; ++i) {
        QString candidate = candidates.at(i);
        if (table.contains(fileSystemKey(candidate)))
            continue;
        const std::optional<bool> known = survey ? survey->occupiedAt(candidate) : std::nullopt;
        if (!known)
            return i;
        if (*known)
            continue;
        take(table, owner, candidate);
        return candidate;
    }
    return kMaxCandidates;
}

// Never waits for the disk. `path` must already be cleaned, as it is not cleaned here. An empty
// result means that a name needs a disk check or that none is left; nothing has been reserved
// then.
std::optional<QString> NameReservations::reserveSurveyed(const QString &path, ReservationSet &owner, EntryKind kind,
                                                         const PathSurvey &survey)
{
    std::variant<QString, int> settled = settle(*table, Candidates(path, kind), 0, owner, &survey);
    if (QString *reserved = std::get_if<QString>(&settled))
        return std::move(*reserved);
    return std::nullopt;
}

QCoro::Task<QString> NameReservations::reserveIn(std::shared_ptr<Table> table, QString path,
                                                 std::shared_ptr<ReservationSet> owner, EntryKind kind,
                                                 bool reuseEmptyDir, std::shared_ptr<const PathSurvey> survey)
{
    const Candidates candidates(QDir::cleanPath(path), kind);
    for (int from = 0;;) {
        std::variant<QString, int> settled = settle(*table, candidates, from, *owner, survey.get());
        if (QString *reserved = std::get_if<QString>(&settled))
            co_return std::move(*reserved);
        const int index = std::get<int>(settled);
        if (index >= kMaxCandidates)
            break;
        const QString candidate = candidates.at(index);
        // Named first: g++ 12 mishandles by-value arguments inside a co_await expression.
        QCoro::Task<bool> probe = pathOccupied(candidate, reuseEmptyDir);
        const bool occupied = co_await std::move(probe);
        // Another reservation may have taken the name while the disk was examined.
        if (!occupied && !table->contains(fileSystemKey(candidate))) {
            take(*table, *owner, candidate);
            co_return candidate;
        }
        // The search only moves forward, so a name refused once is not examined again in this
        // call.
        from = index + 1;
    }
    throw StateError(QStringLiteral("too_many_name_collisions: ") + path);
}

void NameReservations::makeRoom(ReservationSet &owner, qsizetype count)
{
    table->reserve(table->size() + count);
    owner.held.reserve(owner.held.size() + count);
}

void NameReservations::release(const std::shared_ptr<ReservationSet> &owner)
{
    if (!owner)
        return;
    // The owner keeps plain paths, so the table key is derived again as take derived it.
    for (const QString &path : std::as_const(owner->held))
        table->remove(fileSystemKey(path));
    // Emptied so that a second release cannot remove a name that someone else has reserved in the
    // meantime.
    owner->held.clear();
}

QCoro::Task<QString> NameReservations::moveToReservedPath(QString from, QString requested, QString reserved,
                                                          std::shared_ptr<ReservationSet> owner, EntryKind kind)
{
    // A copy of the pointer, so the loop reads no member after a suspension and the table stays
    // alive.
    const std::shared_ptr<Table> reservations = table;
    QString target = reserved;
    for (;;) {
        try {
            exclusive_files::renameNoReplace(from, target);
            co_return target;
        } catch (const FileSystemError &error) {
            // Systems may report a folder that is not empty at the target with either number; both
            // mean the name is taken.
            if (error.osError() != EEXIST && error.osError() != ENOTEMPTY)
                throw;
        }
        // Done after the handler because C++ allows no co_await inside a catch block. The search
        // starts again from `requested`, and names reserved in earlier rounds are still in the
        // table, so they are passed over.
        QCoro::Task<QString> next = reserveIn(reservations, requested, owner, kind, false, nullptr);
        target = co_await std::move(next);
    }
}

QCoro::Task<bool> pathOccupied(QString path, bool reuseEmptyDir)
{
    // The lambda has its own copy of the path, so the worker reads nothing from this coroutine's
    // frame.
    auto work = startOnWorker([path, reuseEmptyDir] { return occupiedNow(path, reuseEmptyDir); });
    WorkerOutcome<bool> outcome = co_await work;
    co_return outcome.take();
}

QCoro::Task<std::shared_ptr<const PathSurvey>> surveyPaths(QStringList paths)
{
    // One lstat after another is what a long list costs, so each worker takes an equal share and the shares are
    // merged here on the loop.
    const qsizetype count = paths.size();
    QCoro::Task<std::vector<PathSurvey>> surveying = inShares(
        count, kMinSurveyShare, [paths](qsizetype from, qsizetype to) { return surveyShare(paths, from, to); });
    std::vector<PathSurvey> parts = co_await std::move(surveying);
    auto survey = std::make_shared<PathSurvey>();
    for (PathSurvey &part : parts) {
        // The first share with entries is moved in whole and later ones are inserted into it; a
        // path found in two shares ends up as one entry.
        if (survey->occupied.isEmpty())
            survey->occupied = std::move(part.occupied);
        else
            survey->occupied.insert(part.occupied);
    }
    co_return std::shared_ptr<const PathSurvey>(std::move(survey));
}

} // namespace tembrel
