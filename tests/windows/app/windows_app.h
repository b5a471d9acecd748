#pragma once

#include "tests/app/core/engine/e2e/engine_process.h"
#include "tests/support/netns/netns_lab.h"
#include "tests/windows/wine/wine_prefix.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tembrel::test {

// The Windows program of the Windows layout under Wine, in a lab namespace, on the X screen of the test (DISPLAY),
// with a Wine prefix and a HOME of its own, and the tests' UI driver loaded into it (tests/windows/programs): the
// test finds controls by their accessible names and clicks them with the X server's pointer.
class WindowsApp
{
public:
    // Starts the program of the Windows folder `layout` in `prefix`, which is prepared, with `arguments`.
    WindowsApp(const NetnsLab &lab, const QString &host, const QString &layout, const WinePrefix &prefix,
               const QStringList &arguments = {});
    ~WindowsApp();
    WindowsApp(const WindowsApp &) = delete;
    WindowsApp &operator=(const WindowsApp &) = delete;

    // The driver has started inside the program.
    bool started(std::chrono::milliseconds timeout);
    // The centre of the visible control or text named `name`, once it shows; one that is scrolled away is scrolled
    // to with the wheel, as a person does.
    std::optional<QPoint> where(const QString &name, std::chrono::milliseconds timeout);
    // Clicks the control named `name` with the pointer once it shows; false when it never does.
    bool click(const QString &name, std::chrono::milliseconds timeout);
    // Whether the switch or check box named `name` is on, or turns on within the time-out.
    bool checked(const QString &name, std::chrono::milliseconds timeout);
    // Every name the window's accessibility tree shows now.
    QStringList names();
    std::optional<QRect> window();
    // Gives the main window a new outer size, as dragging its frame does.
    bool resize(const QSize &size);
    // The size of the application's view and of the root item inside it.
    struct View
    {
        QSize view;
        QSize root;
    };
    std::optional<View> view();
    // Where Qt looks for its own texts (a Windows path with forward slashes), and whether its Spanish ones are there.
    struct Translations
    {
        QString folder;
        bool spanish = false;
    };
    std::optional<Translations> translations();
    // Drops a file (a Linux path) on the window, as from the file manager.
    bool drop(const QString &path);
    // Types text into the field named `field` once it has the keyboard focus; false when it never gets it.
    bool type(const QString &field, const QString &text, std::chrono::milliseconds timeout);
    // Presses a key (an X key name: "Tab", "space") wherever the keyboard focus is.
    bool press(const QString &key);
    // The accessible name of what has the keyboard focus now: "" when nothing has it or it has no name.
    std::optional<QString> focused();
    // Whether the host's file dialog shows now.
    bool dialogShows();
    // Moves the pointer there without clicking.
    bool point(const QPoint &at);

    // A drag of a file or folder (a Linux path) from the desktop's file manager, with OLE: it starts where the
    // pointer is, moves to screen points, and asks what the window under it answers ("copy", "none").
    bool startDrag(const QString &path);
    bool dragTo(const QPoint &at);
    QString dragEffect();
    // Waits until the window under the drag answers `effect`; false when it still answers another after the wait.
    bool dragAnswers(const QString &effect, std::chrono::milliseconds timeout);
    // Drops it (or cancels it, as Escape does): how it ended, "dropped copy" or "cancelled none".
    QString endDrag(bool drop);

    // Closes the window; the program's exit code, none when it did not end.
    std::optional<int> quit();
    // What the program said, and was told; after quit(), up to its end.
    QString transcript() { return m_process ? m_process->transcript() : m_endedTranscript; }

private:
    void scrollTowards(const QPoint &target);
    // The number of characters in the field named `field` while it has the keyboard focus.
    std::optional<int> focusedLength(const QString &field);

    WinePrefix m_prefix;
    std::unique_ptr<EngineProcess> m_process;
    QString m_endedTranscript;
};

// Saves the X screen's rectangle as build/test/artifacts/windows/<name>.png; the saved picture, or a null one.
QImage saveScreenshot(const QRect &area, const QString &name);

} // namespace tembrel::test
