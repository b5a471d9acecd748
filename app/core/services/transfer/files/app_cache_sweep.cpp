/*
 * Frees disk space by removing prefixed entries from one folder on a worker thread. The listing is
 * taken once, then each entry is checked against the leases of paths in use just before its tree
 * is removed, and the freed bytes are summed.
 */
#include "core/services/transfer/files/app_cache_sweep.h"

#include "core/services/transfer/files/temp_paths_in_use.h"
#include "core/services/transfer/files/tree_removal.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>
#include <QDir>

namespace tembrel {
namespace {

qint64 sweepNow(const QString &tempFolder)
{
    const QDir folder(tempFolder);
    if (!folder.exists())
        return 0;
    // Hidden and system entries too: the prefix alone decides. Links are listed, not followed.
    const QStringList names =
        folder.entryList({kAppTempPrefix + QLatin1Char('*')},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const FileOwner owner = currentFileOwner();
    qint64 total = 0;
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        // Qt matches name filters without regard to case by default, so this test drops a listed
        // "Tembrel-x". A leased path is skipped, since a running operation still needs it.
        if (name.startsWith(kAppTempPrefix) && !TempPathLease::holdsWithin(path))
            total += removeTree(path, owner).value_or(0);
    }
    return total;
}

} // namespace

QCoro::Task<qint64> sweepAppCache(QString tempFolder)
{
    auto work = startOnWorker([tempFolder] { return sweepNow(tempFolder); });
    WorkerOutcome<qint64> outcome = co_await work;
    // A worker error gives 0 even when some entries were already removed.
    co_return outcome.error ? 0 : *outcome.value;
}

} // namespace tembrel
