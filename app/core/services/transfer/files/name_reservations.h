#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace tembrel {

enum class EntryKind { File, Folder };

// The paths one session or operation holds; all released together.
class ReservationSet
{
public:
    bool contains(const QString &path) const { return held.contains(path); }
    const QSet<QString> &paths() const { return held; }

private:
    friend class NameReservations;
    QSet<QString> held;
};

// What was found on disk at many paths at once (as pathOccupied finds it without reuseEmptyDir), so that reserving
// a long list of names needs no trip to a worker for each. Paths are normalised; a path not examined here is
// examined when it is reserved.
struct PathSurvey
{
    // Whether each examined path is occupied.
    QHash<QString, bool> occupied;

    // What the survey found at `path`, or nothing when it did not examine it.
    std::optional<bool> occupiedAt(const QString &path) const;
};

// Every path reserved by an open session or a running operation. A reserved path counts as taken before
// anything exists on disk, so two files, two sessions, or a session and an existing file never share a name.
// Paths are compared as normalised texts, letter case included where the file system tells case apart
// (fileSystemKey). Event-loop thread only.
class NameReservations
{
public:
    // Unique-name attempts per reservation: "name", "name (1)", ... "name (9999)".
    static constexpr int kMaxCandidates = 10000;

    NameReservations();

    bool isReserved(const QString &path) const;

    // Reserves the first free one of `path`, "stem (1)ext", "stem (2)ext", ... in this table and in `owner` (not
    // null), and returns it. A file's extension is the part from its last dot (a leading dot starts no extension); a
    // folder has none. With `reuseEmptyDir` a folder that holds nothing but folders counts as free. Without it, a
    // candidate in `survey` is taken as the survey found it. Throws StateError "too_many_name_collisions: <path>"
    // when every candidate is taken, FileSystemError when a disk test fails.
    QCoro::Task<QString> reserveUniquePath(QString path, std::shared_ptr<ReservationSet> owner, EntryKind kind,
                                           bool reuseEmptyDir = false,
                                           std::shared_ptr<const PathSurvey> survey = nullptr);

    // The same reservation, made at once when this table and `survey` decide every candidate up to a free one
    // (`path` normalised), so a name the survey found free costs neither a worker trip nor a suspension. Returns
    // nothing and reserves nothing when some candidate needs a look at the disk: reserveUniquePath then takes it.
    std::optional<QString> reserveSurveyed(const QString &path, ReservationSet &owner, EntryKind kind,
                                           const PathSurvey &survey);

    // Room for `count` more paths in this table and in `owner`, so that reserving a long list grows neither step by
    // step.
    void makeRoom(ReservationSet &owner, qsizetype count);

    // Removes the owner's paths from this table and empties it; nothing for a null owner.
    void release(const std::shared_ptr<ReservationSet> &owner);

    // Moves a finished entry (a part file, an extracted folder) to its reserved path without ever replacing
    // anything: when an entry appeared there meanwhile, the next free name derived from `requested` (the path
    // before it was made unique) is reserved for `owner` and tried. Returns the path the entry now has.
    QCoro::Task<QString> moveToReservedPath(QString from, QString requested, QString reserved,
                                            std::shared_ptr<ReservationSet> owner, EntryKind kind);

private:
    using Table = QSet<QString>;
    class Candidates;
    // Walks the candidates from `from` on: reserves and returns the first that the table and the survey (may be
    // null) decide is free, or returns the index of the first that only the disk can decide (kMaxCandidates when
    // none is left).
    static std::variant<QString, int> settle(Table &table, const Candidates &candidates, int from,
                                             ReservationSet &owner, const PathSurvey *survey);
    static void take(Table &table, ReservationSet &owner, const QString &path);
    static QCoro::Task<QString> reserveIn(std::shared_ptr<Table> table, QString path,
                                          std::shared_ptr<ReservationSet> owner, EntryKind kind, bool reuseEmptyDir,
                                          std::shared_ptr<const PathSurvey> survey);

    // Shared with running reservations, so that one outliving its owner still finds its table.
    std::shared_ptr<Table> table;
};

// Whether something is in the way of creating `path`: a file or a link there, an upload in progress there
// (`path` + ".part"), or a folder (with `reuseEmptyDir`: a folder whose tree holds anything but folders, or
// cannot be listed). Runs on a worker. Throws FileSystemError when the path cannot be examined.
QCoro::Task<bool> pathOccupied(QString path, bool reuseEmptyDir);

// Examines the paths on several workers at once, each taking a share of them. A path that cannot be examined is
// left out, so its reservation examines it again and reports the failure.
QCoro::Task<std::shared_ptr<const PathSurvey>> surveyPaths(QStringList paths);

} // namespace tembrel
