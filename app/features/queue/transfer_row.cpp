/*
 * The rules behind a queue row: which statuses count as running or finished, how far a node is,
 * how long is left and in which order rows stand. Both eta() methods leave the division and its
 * limits to remainingTime(), and the sort builds on the status tests and sortKey().
 */
#include "features/queue/transfer_row.h"

#include <algorithm>
#include <cmath>

namespace tembrel {

namespace {

// Longer remaining times are not worth showing.
constexpr double kMaxEtaSeconds = 7 * 24 * 3600;

} // namespace

bool isRunning(RowStatus status)
{
    return status == RowStatus::active || status == RowStatus::receiving || status == RowStatus::sending;
}

bool isFinished(RowStatus status)
{
    return status == RowStatus::completed || status == RowStatus::failed;
}

std::optional<std::chrono::seconds> remainingTime(qint64 remainingBytes, std::optional<double> bytesPerSecond)
{
    // Written as !(x > 0) so that a NaN speed is refused along with zero and negative ones.
    if (remainingBytes <= 0 || !bytesPerSecond || !(*bytesPerSecond > 0))
        return std::nullopt;
    const double seconds = static_cast<double>(remainingBytes) / *bytesPerSecond;
    // Seven days are 604800 seconds; the limit also keeps the cast below in range. 1000 bytes at
    // 300 per second are 3.33 seconds and give 3.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > kMaxEtaSeconds)
        return std::nullopt;
    return std::chrono::seconds(static_cast<qint64>(std::round(seconds)));
}

// A node without bytes counts as done, which also avoids dividing by zero. The clamp holds 120 of
// 100 bytes at 1.0.
double TransferNode::progress() const
{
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

// Rows without a finish time get the epoch, so they tie with each other and come after finished
// rows of their group.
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
    // The mode's group comes first, then the latest finish; ties keep their incoming order. In
    // active mode, done 10:00, sending, done 11:00 becomes sending, done 11:00, done 10:00.
    std::stable_sort(rows.begin(), rows.end(), [&](const TransferRow &a, const TransferRow &b) {
        const bool aFirst = firstGroup(a);
        if (aFirst != firstGroup(b))
            return aFirst;
        return a.sortKey() > b.sortKey();
    });
    return rows;
}

} // namespace tembrel
