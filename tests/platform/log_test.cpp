/*
 * Captures standard output around two logLine calls and checks that each gives one
 * newline-terminated line, with the area in the tag and non-ASCII text intact.
 */
#include "platform/log/log.h"

#include "stdout_capture.h"

#include <gtest/gtest.h>

using tembrel::test::captureStdout;

TEST(LogLine, WritesAreaTagAndMessageOnePerLine)
{
    const std::string out = captureStdout([] {
        tembrel::logLine(QStringLiteral("main"), QStringLiteral(">>> main() ENTERED"));
        tembrel::logLine(QStringLiteral("transfer"), QStringLiteral("envío · ✓"));
    });
    EXPECT_EQ(out, "[Tembrel/main] >>> main() ENTERED\n[Tembrel/transfer] envío · ✓\n");
}
