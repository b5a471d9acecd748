/*
 * Turns the clipboard's text into a snapshot; a missing clipboard and an empty text both give the
 * empty one.
 */
#include "core/services/clipboard/clipboard_snapshot.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tembrel {

QCoro::Task<ClipboardSnapshot> readClipboard(QClipboard *clipboard)
{
    // QGuiApplication::clipboard() needs a GUI application, so without one the pointer stays null.
    if (clipboard == nullptr && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
        clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        co_return ClipboardSnapshot::empty();
    const QString text = clipboard->text();
    co_return text.isEmpty() ? ClipboardSnapshot::empty() : ClipboardSnapshot::ofText(text);
}

} // namespace tembrel
