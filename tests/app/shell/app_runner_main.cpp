// The real application library in a window, as the host runs it, reporting what a person would see on its
// standard output for tests that run it as a process:
//   "path <path>"        the router's location changed (also the first one)
//   "clipboard <text>"   the clipboard now holds this text (line breaks as "\n")
//   "snackbar <text>"    a snack bar with this text is shown
//   "frame"              the first frame is ready
// It ends when its standard input reaches "quit" or its end.
#include "host/engine/view_controller.h"
#include "tests/app/core/engine/e2e/stdin_lines.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kPollMs = 50;

void report(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fputs(bytes.constData(), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

QQuickItem *findVisible(QQuickItem *from, const QString &objectName)
{
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == objectName && child->isVisible())
            return child;
        if (QQuickItem *found = findVisible(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    auto controller = tembrel::host::ViewController::create(QSize(420, 760),
                                                            tembrel::host::EngineProject::inDataFolder(QStringList()));
    if (!controller)
        return 1;
    QQuickView *view = controller->view();
    controller->setNextFrameCallback([view] {
        view->show();
        report(QStringLiteral("frame"));
    });

    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &application,
                     [] { report(QStringLiteral("clipboard ") + oneLine(QGuiApplication::clipboard()->text())); });
    QString path;
    auto reportPath = [&] {
        const QString current = view->rootObject()->property("currentPath").toString();
        if (current != path)
            report(QStringLiteral("path ") + (path = current));
    };
    reportPath(); // the place the root shows before the first turn
    QPointer<QQuickItem> snackBar;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        reportPath();
        QQuickItem *shown = findVisible(view->contentItem(), QStringLiteral("snackBarMessage"));
        if (shown != nullptr && shown != snackBar)
            report(QStringLiteral("snackbar ") + shown->property("text").toString());
        snackBar = shown;
    });
    poll.start(kPollMs);

    tembrel::test::StdinLines input(
        [](const QString &line) {
            if (line == QLatin1String("quit"))
                QCoreApplication::quit();
        },
        [] { QCoreApplication::quit(); });
    const int code = application.exec();
    report(QStringLiteral("bye"));
    return code;
}
