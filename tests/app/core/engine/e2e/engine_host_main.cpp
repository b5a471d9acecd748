/*
 * Runs one engine inside a Qt event loop: each line of standard input goes to it as a command, the
 * end of input makes it quit, and the loop's exit code becomes the program's.
 */
#include "platform/async/guard.h"
#include "tests/app/core/engine/e2e/engine_host.h"
#include "tests/app/core/engine/e2e/stdin_lines.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

// One engine without screens in the HOME it is given, driven by line commands on the standard input.
int main(int argc, char **argv)
{
    // QGuiApplication picks its platform plugin while it is constructed, so the default must be
    // set before; a value already present wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        std::fputs("engine host: HOME must name the engine's own folder\n", stderr);
        return 2;
    }
    tembrel::test::EngineHost engine(home);
    tembrel::test::StdinLines input([&engine](const QString &line) { engine.handle(line); },
                                    [&engine] { engine.quit(); });
    QTimer::singleShot(0, &engine, tembrel::guarded(QStringLiteral("engine"), [&engine] { engine.start(); }));
    return QGuiApplication::exec();
}
