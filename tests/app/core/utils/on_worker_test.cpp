/*
 * Checks that inShares cuts an item count into ranges, runs a callable on each and returns the
 * results by item order, not finish order. An exception in a share must reach whoever runs the
 * task.
 */
#include "core/utils/on_worker.h"
#include "tests/support/run_task.h"
#include "tests/support/task_failure.h"

#include <gtest/gtest.h>

#include <QThread>

#include <numeric>
#include <optional>
#include <stdexcept>

namespace tembrel {
namespace {

using test::runTask;

// Each share sees its own range; the results come back in item order however the shares finish.
TEST(InShares, SplitsTheItemsAndGivesTheResultsInOrder)
{
    const qsizetype count = 1000;
    std::vector<std::vector<qsizetype>> shares = runTask(inShares(count, 100, [](qsizetype from, qsizetype to) {
        // Later shares finish first.
        QThread::usleep(static_cast<unsigned long>((1000 - from) * 5));
        std::vector<qsizetype> items(static_cast<size_t>(to - from));
        std::iota(items.begin(), items.end(), from);
        return items;
    }));
    std::vector<qsizetype> all;
    for (const std::vector<qsizetype> &share : shares) {
        EXPECT_GE(share.size(), 100u);
        all.insert(all.end(), share.begin(), share.end());
    }
    // Comparing with 0 to 999 in sequence catches a gap, an overlap and a wrong order at once.
    std::vector<qsizetype> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(runTask(inShares(0, 100, [](qsizetype, qsizetype) { return 1; })).empty());
}

TEST(InShares, AShareThatFailsFailsTheWhole)
{
    // The share starting at 0 succeeds, so the test needs at least two shares. The others throw
    // the same text, so it doesn't matter which failure is reported.
    auto failing = inShares(1000, 100, [](qsizetype from, qsizetype) {
        if (from > 0)
            throw std::runtime_error("share failed");
        return 1;
    });
    const std::optional<std::runtime_error> failure = test::runTaskExpecting<std::runtime_error>(std::move(failing));
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "share failed");
}

} // namespace
} // namespace tembrel
