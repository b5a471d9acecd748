#pragma once

#include "app/app_entry.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <utility>

namespace tembrel {

enum class PickKind {
    Files = TEMBREL_PICK_FILES,   // several files of any type
    Folder = TEMBREL_PICK_FOLDER, // one folder
    Media = TEMBREL_PICK_MEDIA,   // several images and videos
    Image = TEMBREL_PICK_IMAGE,   // one image
};

// What a kind's dialog offers: its filter's label, in the current language, and its patterns; none for the
// kinds that take any file or a folder.
struct PickFilter
{
    QString label;
    QStringList patterns;
};
PickFilter pickFilterOf(PickKind kind);

// The host's picker, found on the engine by its registration name. Each pick is an awaitable that finishes, in a
// later turn, with the chosen local paths: none when the user cancelled, when no picker is registered, or when
// the picker went away before it answered.
//
// A page gets the answer through itself as the context object, so a page that is gone is never called back:
//     picker.pick(PickKind::Folder, this, [this](const QStringList &paths) { ... });
class NativePicker
{
public:
    explicit NativePicker(QObject *channel) : m_channel(channel) {}
    static NativePicker onEngine(const QObject *engine);

    bool isAvailable() const { return !m_channel.isNull(); }

    QCoro::Task<QStringList> pick(PickKind kind) const;

    // Runs `onPaths` with the answer, on the event loop, unless `context` has been destroyed by then.
    template <typename Context, typename F> void pick(PickKind kind, Context *context, F onPaths) const
    {
        QCoro::connect(pick(kind), context, std::move(onPaths));
    }

private:
    QPointer<QObject> m_channel;
};

} // namespace tembrel
