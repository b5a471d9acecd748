// A stand-in for the application library: its entry point writes the arguments it received to the file named by
// TEMBREL_FAKE_APP_RECORD (each followed by a NUL byte) and returns a small root component. With
// TEMBREL_FAKE_APP_CLOSE set, the root closes its window once it has been shown; with
// TEMBREL_FAKE_APP_REFUSE_CLOSE, it refuses every close.
#include "app/app_entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) const char *tembrel_app_main(const char *, int argc,
                                                                               const char *const *argv)
{
    if (const char *record = std::getenv("TEMBREL_FAKE_APP_RECORD")) {
        if (std::FILE *file = std::fopen(record, "wb")) {
            for (int i = 0; i < argc; ++i)
                std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
            std::fclose(file);
        }
    }
    if (std::getenv("TEMBREL_FAKE_APP_CLOSE") != nullptr)
        return "file://" TEMBREL_FAKE_APP_FOLDER "/ClosingRoot.qml";
    if (std::getenv("TEMBREL_FAKE_APP_REFUSE_CLOSE") != nullptr)
        return "file://" TEMBREL_FAKE_APP_FOLDER "/RefusingRoot.qml";
    return "file://" TEMBREL_FAKE_APP_FOLDER "/FakeRoot.qml";
}

static_assert(sizeof(&tembrel_app_main) == sizeof(TembrelAppEntry));
