#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tembrel {

enum class SharedItemKind { text, link, image, video, file };

// One item another application shared with this one: for a text or a link, `path` holds the text itself.
struct SharedItem
{
    QString path;
    SharedItemKind kind = SharedItemKind::file;
};

// One delivery of shared items from the platform.
struct ShareIntentEvent
{
    QList<SharedItem> items;
};

// What a share asks the send screen to send: files, or else a text.
struct IncomingShare
{
    std::optional<QString> text;
    QStringList files;

    bool hasText() const { return text && !text->isEmpty(); }
    bool hasFiles() const { return !files.isEmpty(); }
    bool isEmpty() const { return !hasText() && !hasFiles(); }
};

// Files win over text; of several texts or links the last one counts; items without a path are dropped.
IncomingShare normaliseShareEvent(const ShareIntentEvent &event);

} // namespace tembrel
