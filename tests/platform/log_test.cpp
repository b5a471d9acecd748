#include "platform/log/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Captures what is written to standard output while `write` runs.
template<typename F>
std::string captureStdout(F write)
{
    std::fflush(stdout);
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    write();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    return out;
}

} // namespace

TEST(LogLine, WritesAreaTagAndMessageOnePerLine)
{
    const std::string out = captureStdout([] {
        tembrel::logLine(QStringLiteral("main"), QStringLiteral(">>> main() ENTERED"));
        tembrel::logLine(QStringLiteral("transfer"), QStringLiteral("envío · ✓"));
    });
    EXPECT_EQ(out, "[Tembrel/main] >>> main() ENTERED\n[Tembrel/transfer] envío · ✓\n");
}
