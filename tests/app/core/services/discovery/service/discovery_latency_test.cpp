/*
 * Checks the timing lines that discovery prints to standard output, by capturing them and parsing
 * the text back into labels and milliseconds. The two sleeps create gaps large enough to show
 * whether a launch call restarted the shared clock.
 */
#include "core/services/discovery/service/discovery_latency.h"

#include <QRegularExpression>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

namespace tembrel {
namespace {

struct LatencyLine
{
    QString label;
    qint64 ms;
};

std::vector<LatencyLine> parse(const std::string &output)
{
    // Anchored at both ends, so extra text on a line fails the match.
    static const QRegularExpression line(QStringLiteral("^\\[Tembrel/discovery-perf\\] (.+): (\\d+)ms$"));
    std::vector<LatencyLine> lines;
    for (const QString &text : QString::fromStdString(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        // The check above isn't fatal: an unmatched line is still added, with an empty label and 0
        // ms, so the line count stays true.
        lines.push_back({match.captured(1), match.captured(2).toLongLong()});
    }
    return lines;
}

// One test: the clock is per process, and its launch restart happens once.
TEST(DiscoveryLatency, PrintsEveryRecordAndRestartsOnlyAtTheFirstLaunch)
{
    testing::internal::CaptureStdout();
    DiscoveryLatency::record(QStringLiteral("discovery start"));
    QThread::msleep(60);
    DiscoveryLatency::record(QStringLiteral("first peer received"));
    DiscoveryLatency::record(QStringLiteral("first peer received"));
    DiscoveryLatency::recordAppLaunch();
    QThread::msleep(40);
    DiscoveryLatency::recordAppLaunch();
    DiscoveryLatency::record(QStringLiteral("start → socket bind complete"));
    const std::vector<LatencyLine> lines = parse(testing::internal::GetCapturedStdout());

    // Six calls give five lines, because the second launch call prints nothing.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].label, QStringLiteral("discovery start"));
    EXPECT_EQ(lines[1].label, QStringLiteral("first peer received"));
    EXPECT_EQ(lines[2].label, QStringLiteral("first peer received"));
    EXPECT_EQ(lines[3].label, QStringLiteral("app launch recorded"));
    EXPECT_EQ(lines[4].label, QStringLiteral("start → socket bind complete"));
    EXPECT_GE(lines[1].ms - lines[0].ms, 60);
    EXPECT_LT(lines[3].ms, lines[1].ms) << "the launch restarts the clock from zero";
    // Had the second call restarted the clock, this line would read close to 0 instead of at least
    // the 40 ms slept.
    EXPECT_GE(lines[4].ms, 40) << "a second launch call leaves the clock running";
}

} // namespace
} // namespace tembrel
