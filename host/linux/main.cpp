#include <QGuiApplication>
#include <QLibrary>
#include <QWindow>

#include <cstdio>

// Opens the main window and starts the application library found at data/app.so beside the executable.
int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);

    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so"));
    using Entry = int (*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve("tembrel_app_main"));
    if (entry == nullptr || entry() != 0) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }

    QWindow window;
    window.setTitle(QStringLiteral("Tembrel"));
    window.resize(1280, 720);
    window.show();
    return application.exec() == 0 ? 0 : 1;
}
