/*
 * Keeps one process-wide table of leased paths, with a count for each, behind a mutex.
 * Constructing a lease on a path adds one to its count, and destroying the lease or moving another
 * into it takes one off. A move passes the hold along without touching the table. Paths are
 * normalised alike when stored and when asked for, so holdsWithin can compare them as text.
 */
#include "core/services/transfer/files/temp_paths_in_use.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace tembrel {
namespace {

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Each path with the number of leases that hold it: two sends may stage the same file.
struct Held
{
    QMutex mutex;
    QHash<QString, int> counts;
};

Held &held()
{
    static Held instance;
    return instance;
}

} // namespace

TempPathLease::TempPathLease(const QString &path)
{
    if (path.isEmpty())
        return;
    m_path = cleanAbsolute(path);
    QMutexLocker lock(&held().mutex);
    ++held().counts[m_path];
}

TempPathLease::~TempPathLease()
{
    release();
}

TempPathLease::TempPathLease(TempPathLease &&other) noexcept : m_path(std::exchange(other.m_path, {}))
{
}

TempPathLease &TempPathLease::operator=(TempPathLease &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void TempPathLease::release()
{
    if (m_path.isEmpty())
        return;
    QMutexLocker lock(&held().mutex);
    auto found = held().counts.find(m_path);
    // With two leases on one path the count goes from 2 to 1 and the entry stays; the second
    // release erases it.
    if (found != held().counts.end() && --found.value() <= 0)
        held().counts.erase(found);
    m_path.clear();
}

bool TempPathLease::holdsWithin(const QString &path)
{
    const QString wanted = cleanAbsolute(path);
    // The added slash keeps "/tmp/ab" from counting as inside "/tmp/a".
    const QString inside = wanted + QLatin1Char('/');
    QMutexLocker lock(&held().mutex);
    for (auto it = held().counts.cbegin(); it != held().counts.cend(); ++it) {
        if (it.key() == wanted || it.key().startsWith(inside))
            return true;
    }
    return false;
}

} // namespace tembrel
