#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QClipboard;

namespace tembrel {

enum class ClipboardKind { empty, text };

// What the system clipboard holds, as far as sending goes: a text, or nothing usable.
struct ClipboardSnapshot
{
    ClipboardKind kind = ClipboardKind::empty;
    std::optional<QString> text;

    static ClipboardSnapshot empty() { return {}; }
    static ClipboardSnapshot ofText(QString text) { return {ClipboardKind::text, std::move(text)}; }
};

// The clipboard's plain text as a snapshot: a text that is present and not empty, else the empty snapshot (no
// clipboard, a picture, an empty text). `clipboard` defaults to the application's.
QCoro::Task<ClipboardSnapshot> readClipboard(QClipboard *clipboard = nullptr);

} // namespace tembrel
