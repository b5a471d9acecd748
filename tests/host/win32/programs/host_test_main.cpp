#include <windows.h>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Rectangles are compared in physical pixels, as the host sees them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
