#include "platform/log/log.h"

// The application's entry point, called by the host once its engine runs.
extern "C" __attribute__((visibility("default"))) int tembrel_app_main()
{
    tembrel::logLine(QStringLiteral("main"), QStringLiteral(">>> main() ENTERED"));
    return 0;
}
