/*
 * Holds the rules for reading a row: which states count as running or finished, how far a node has
 * got, what time is left, and how rows are ordered for display. The sort relies on the same state
 * tests as the rest.
 */
#include "core/engine/queue/transfer_row.h"

#include "core/utils/formatters.h"

#include <algorithm>

namespace tembrel {

bool isRunning(RowStatus status)
{
    return status == RowStatus::active || status == RowStatus::receiving || status == RowStatus::sending;
}

bool isFinished(RowStatus status)
{
    return status == RowStatus::completed || status == RowStatus::failed;
}

double TransferNode::progress() const
{
    // Also keeps a zero total out of the division below.
    if (totalBytes < 1)
        return 1.0;
    return std::clamp(static_cast<double>(doneBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

std::optional<std::chrono::seconds> TransferNode::eta() const
{
    if (totalBytes <= 0 || doneBytes >= totalBytes)
        return std::nullopt;
    return remainingTime(totalBytes - doneBytes, bytesPerSecond);
}

Timestamp TransferRow::sortKey() const
{
    return finishedAt.value_or(Timestamp::fromMicrosecondsSinceEpoch(0));
}

std::optional<std::chrono::seconds> TransferRow::eta() const
{
    if (!isRunning(status))
        return std::nullopt;
    return remainingTime(totalBytes - doneBytes, bytesPerSecond);
}

QList<TransferRow> sortTransferRows(SortMode mode, QList<TransferRow> rows)
{
    const auto firstGroup = [mode](const TransferRow &row) {
        return mode == SortMode::active ? isRunning(row.status) : isFinished(row.status);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const TransferRow &a, const TransferRow &b) {
        const bool aFirst = firstGroup(a);
        if (aFirst != firstGroup(b))
            return aFirst;
        // Rows without a finish time share the epoch as key and tie, so the stable sort matters:
        // it keeps running rows in the order they came in.
        return a.sortKey() > b.sortKey();
    });
    return rows;
}

} // namespace tembrel
