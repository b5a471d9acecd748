/*
 * Reduces one delivery to a file list or a single text, in one pass over its items and a choice at
 * the end.
 */
#include "core/services/sharing/share_intent.h"

namespace tembrel {

IncomingShare normaliseShareEvent(const ShareIntentEvent &event)
{
    std::optional<QString> text;
    QStringList files;
    for (const SharedItem &item : event.items) {
        if (item.kind == SharedItemKind::text || item.kind == SharedItemKind::link)
            text = item.path;
        else if (!item.path.isEmpty())
            files.append(item.path);
    }
    if (!files.isEmpty())
        return {std::nullopt, files};
    // An empty last text still replaces an earlier one: "a" then "" with no files gives an empty
    // share.
    if (text && !text->isEmpty())
        return {text, {}};
    return {};
}

} // namespace tembrel
