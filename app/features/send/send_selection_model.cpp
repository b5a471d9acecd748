/*
 * Feeds the send list from the pickers, the clipboard, typed text, drops and a waiting share, and
 * publishes it as rows. The screen's calls start coroutines that end in one of three ingest
 * functions: paths, picked files or text. Each of these waits for the file work, makes entries
 * with fresh ids, appends them, rebuilds the rows and then gives a notice. Drops are taken one at
 * a time, guarded by the processing flag.
 */
#include "features/send/send_selection_model.h"

#include "core/i18n/locale_settings.h"
#include "core/services/clipboard/clipboard_snapshot.h"
#include "core/services/native_channels/native_drop_receiver.h"
#include "core/services/sharing/share_intent_service.h"
#include "i18n/translations.h"
#include "platform/async/guard.h"
#include "platform/errors/error_text.h"
#include "platform/providers/provider_container.h"

#include <QPointer>

namespace tembrel {
namespace {

const QString kArea = QStringLiteral("send");

} // namespace

SendSelectionModel::SendSelectionModel(ProviderContainer &container, Tell tell, QObject *parent)
    : KeyedListModel(kRoles.list(), parent), m_container(container), m_tell(std::move(tell))
{
}

void SendSelectionModel::useChannels(QObject *engine)
{
    // A second call must stop here, otherwise the drop signals would be connected again.
    if (m_channelsLooked)
        return;
    m_channelsLooked = true;
    m_picker = NativePicker::onEngine(engine);
    m_drops = NativeDropReceiver::onEngine(engine, this);
    connect(m_drops, &NativeDropReceiver::dragEntered, this, &SendSelectionModel::onDragEntered);
    connect(m_drops, &NativeDropReceiver::dragLeft, this, &SendSelectionModel::onDragLeft);
    connect(m_drops, &NativeDropReceiver::dropped, this, &SendSelectionModel::onDropped);
}

void SendSelectionModel::showSelection()
{
    QList<KeyedRow> rows;
    rows.reserve(m_selection.entries().size());
    for (const SelectionEntry &entry : m_selection.entries()) {
        const SelectionRow row = selectionRowOf(entry);
        // The values must stand in the order of kRoles: name, subtitle, kind. The entry's id
        // serves as the row's key and is what remove() looks up.
        rows.append({entry.id, {row.name, row.subtitle, int(row.kind)}});
    }
    setRows(std::move(rows));
    Q_EMIT selectionChanged();
}

void SendSelectionModel::appendEntries(QList<SelectionEntry> entries, int count)
{
    // With nothing readable the list stays as it was and no change is signalled; only the notice
    // is given.
    if (entries.isEmpty()) {
        m_tell(t().send.no_readable_files);
        return;
    }
    m_selection.append(std::move(entries));
    showSelection();
    m_tell(t().send.plural_files_added(count));
}

QCoro::Task<> SendSelectionModel::ingestPaths(QStringList paths)
{
    QPointer<SendSelectionModel> self = this;
    ClassifyResult result;
    try {
        result = co_await classifyPathsForSend(std::move(paths));
    } catch (...) {
        // The model may have gone while the paths were being classified, also when that ended in
        // an error, so the check must come before m_tell, which is a member.
        if (self)
            m_tell(t().send.selection_error(errorText(std::current_exception())));
        co_return;
    }
    if (!self)
        co_return;
    int count = 0;
    QList<SelectionEntry> entries = m_selection.entriesFor(result, count);
    appendEntries(std::move(entries), count);
}

QCoro::Task<> SendSelectionModel::ingestPlatformFiles(QList<PickedFile> files)
{
    QPointer<SendSelectionModel> self = this;
    // Errors are not caught here; they pass to the awaiting caller, such as pick(), which words
    // them for the kind of pick.
    const ClassifyResult result = co_await classifyPlatformFilesForSend(std::move(files));
    if (!self)
        co_return;
    int count = 0;
    QList<SelectionEntry> entries = m_selection.entriesFor(result, count);
    appendEntries(std::move(entries), count);
}

QCoro::Task<> SendSelectionModel::ingestText(QString text, SendTextKind kind)
{
    QPointer<SendSelectionModel> self = this;
    std::optional<SendTextFile> written;
    try {
        written = co_await writeSendTextFile(std::move(text), kind);
    } catch (...) {
        if (self)
            m_tell(t().send.selection_error(errorText(std::current_exception())));
        co_return;
    }
    if (!self)
        co_return; // the file stays for the sweeps, no longer leased
    const qint64 size = written->file.size;
    m_selection.append({m_selection.entryForOwnedFile(std::move(written->file), std::move(written->lease))});
    showSelection();
    m_tell(kind == SendTextKind::paste ? t().send.paste_added(formatBytes(size))
                                       : t().send.text_added(formatBytes(size)));
}

void SendSelectionModel::addText(const QString &text)
{
    if (!text.trimmed().isEmpty())
        spawn(kArea, ingestText(text, SendTextKind::text));
}

bool SendSelectionModel::acceptsText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

void SendSelectionModel::pastePressed()
{
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures live in the lambda object, which is gone once this statement ends.
    spawn(kArea, [](QPointer<SendSelectionModel> self) -> QCoro::Task<> {
        try {
            const ClipboardSnapshot snapshot = co_await readClipboard();
            if (!self)
                co_return;
            if (snapshot.kind == ClipboardKind::empty || !snapshot.text) {
                self->m_tell(t().send.clipboard_empty);
                co_return;
            }
            co_await self->ingestText(*snapshot.text, SendTextKind::paste);
        } catch (...) {
            if (self)
                self->m_tell(t().send.selection_error(errorText(std::current_exception())));
        }
    }(this));
}

QCoro::Task<> SendSelectionModel::pick(PickKind kind)
{
    QPointer<SendSelectionModel> self = this;
    // A copy in the coroutine frame, so that the picker in use does not vanish with the model
    // while the pick is pending.
    const NativePicker picker = m_picker;
    try {
        QStringList paths = co_await picker.pick(kind);
        if (!self)
            co_return;
        paths.removeAll(QString());
        // No path left ends the pick without a word; going on would reach appendEntries, which
        // reports that no file was readable.
        if (kind != PickKind::Files && paths.isEmpty())
            co_return;
        if (kind == PickKind::Files) {
            if (paths.isEmpty())
                co_return;
            QList<PickedFile> files = co_await pickedFilesFromPaths(paths);
            if (!self)
                co_return;
            co_await self->ingestPlatformFiles(std::move(files));
        } else if (kind == PickKind::Folder) {
            QStringList folder{paths.front()};
            co_await self->ingestPaths(std::move(folder));
        } else {
            co_await self->ingestPaths(paths);
        }
    } catch (...) {
        if (!self)
            co_return;
        const QString error = errorText(std::current_exception());
        const auto &texts = t().send;
        m_tell(kind == PickKind::Folder  ? texts.folder_selection_error(error)
               : kind == PickKind::Media ? texts.photo_selection_error(error)
                                         : texts.selection_error(error));
    }
}

void SendSelectionModel::pickFiles()
{
    spawn(kArea, pick(PickKind::Files));
}

void SendSelectionModel::pickFolder()
{
    spawn(kArea, pick(PickKind::Folder));
}

void SendSelectionModel::pickPhotos()
{
    spawn(kArea, pick(PickKind::Media));
}

void SendSelectionModel::remove(const QString &id)
{
    std::optional<SelectionEntry> removed = m_selection.remove(id);
    if (!removed)
        return;
    showSelection();
    // The entry taken out of the list still holds its lease until this function returns. A file
    // that came from a picker or a drop has no lease, fails the first test and stays on disk.
    if (removed->ownedByScreen() && removed->file() && !removed->file()->path.isEmpty())
        deleteOwnedFile(removed->file()->path);
}

void SendSelectionModel::takePendingShare()
{
    if (m_shareConsumed)
        return;
    auto pending = m_container.notifier(pendingShareProvider);
    const std::optional<IncomingShare> share = pending->state();
    if (!share)
        return;
    // Set only once a share has been found, so a call made before one arrives does not use up the
    // single chance.
    m_shareConsumed = true;
    pending->clear();
    if (share->hasFiles())
        spawn(kArea, ingestPaths(share->files));
    else if (share->hasText())
        m_tell(t().send.text_share_not_supported);
}

// Drop zone

void SendSelectionModel::setDropState(bool dragging, bool processing)
{
    // One signal serves both flags, and an unchanged pair is not announced.
    if (dragging == m_dragging && processing == m_processing)
        return;
    m_dragging = dragging;
    m_processing = processing;
    Q_EMIT dropStateChanged();
}

void SendSelectionModel::onDragEntered()
{
    setDropState(true, m_processing);
}

void SendSelectionModel::onDragLeft()
{
    setDropState(false, m_processing);
}

void SendSelectionModel::onDropped(const DroppedItems &items)
{
    // Every drop ends the drag over the window, also one that is turned away.
    if (m_processing) {
        setDropState(false, true);
        return; // one drop at a time
    }
    QStringList paths = items.paths;
    paths.removeAll(QString());
    // Set before the coroutine starts, so that a drop arriving during its wait finds m_processing
    // true and is turned away.
    setDropState(false, true);
    spawn(kArea, takeDrop(std::move(paths)));
}

QCoro::Task<> SendSelectionModel::takeDrop(QStringList paths)
{
    QPointer<SendSelectionModel> self = this;
    // A drop without usable paths skips the intake and so gives no notice, but it still ends the
    // processing state below.
    if (!paths.isEmpty())
        co_await ingestPaths(std::move(paths));
    // m_dragging is read after the wait: a new drag that entered meanwhile stays shown, and only
    // the processing ends.
    if (self)
        setDropState(m_dragging, false);
}

void SendSelectionModel::clear()
{
    // Unlike remove(), this deletes no file. The entries let go of their leases, while a send that
    // took writtenLeases() keeps its own hold on them.
    m_selection.clear();
    showSelection();
}

} // namespace tembrel
