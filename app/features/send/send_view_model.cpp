#include "features/send/send_view_model.h"

#include "core/engine/discovery_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/route_table.h"
#include "core/services/clipboard/clipboard_snapshot.h"
#include "core/services/native_channels/native_drop_receiver.h"
#include "core/services/preferences/display_preferences.h"
#include "core/services/sharing/share_intent_service.h"
#include "features/send/pin_broker.h"
#include "features/send/send_job.h"
#include "features/send/send_providers.h"
#include "i18n/translations.h"
#include "platform/errors/error_text.h"
#include "platform/errors/state_error.h"
#include "platform/providers/provider_container.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

namespace tembrel {
namespace {

int kindRole(FileItemKind kind)
{
    return static_cast<int>(kind);
}

} // namespace

SendViewModel::SendViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("send"), parent),
      _target(location().queryValue(QStringLiteral("target"))), _feedback(container().read(sendFeedbackProvider)),
      _pins(std::make_shared<PinBroker>(_feedback)), _directory(container().notifier(peerDirectoryProvider))
{
    _discovery = _directory->addListener([this](const QList<ShownPeer> &) {
        syncRouteDestination(_directory->devices());
        // The single target's picture, trust or look may have changed.
        if (bar().singlePeer)
            Q_EMIT destinationsChanged();
    });
    syncRouteDestination(_directory->devices());
}

SendViewModel::~SendViewModel() = default;

int SendViewModel::cardColumns(qreal width)
{
    if (width >= kFiveColumnsWidth)
        return 5;
    return width >= kThreeColumnsWidth ? 3 : 2;
}

void SendViewModel::attachPage(QQuickItem *page)
{
    _feedback->attach(page);
    if (QQmlEngine *engine = page ? qmlEngine(page) : nullptr)
        useChannels(engine);
}

void SendViewModel::useChannels(QObject *engine)
{
    if (_channelsLooked)
        return;
    _channelsLooked = true;
    _picker = NativePicker::onEngine(engine);
    _drops = NativeDropReceiver::onEngine(engine, this);
    connect(_drops, &NativeDropReceiver::dragEntered, this, &SendViewModel::onDragEntered);
    connect(_drops, &NativeDropReceiver::dragLeft, this, &SendViewModel::onDragLeft);
    connect(_drops, &NativeDropReceiver::dropped, this, &SendViewModel::onDropped);
}

// Selection

void SendViewModel::notice(const QString &message, bool success, bool error, const QString &detail)
{
    _feedback->showNotice(SendNotice{message, success, error, detail});
}

void SendViewModel::showSelection()
{
    QList<KeyedRow> rows;
    rows.reserve(_selection.entries().size());
    for (const SelectionEntry &entry : _selection.entries()) {
        const SelectionRow row = selectionRowOf(entry);
        rows.append({entry.id, {row.name, row.subtitle, kindRole(row.kind)}});
    }
    _items.setRows(std::move(rows));
    Q_EMIT selectionChanged();
}

void SendViewModel::appendEntries(QList<SelectionEntry> entries, int count)
{
    if (entries.isEmpty()) {
        notice(t().send.no_readable_files);
        return;
    }
    _selection.append(std::move(entries));
    showSelection();
    notice(t().send.plural_files_added(count));
}

QCoro::Task<> SendViewModel::ingestPaths(QStringList paths)
{
    QPointer<SendViewModel> self = this;
    ClassifyResult result;
    try {
        result = co_await classifyPathsForSend(std::move(paths));
    } catch (...) {
        if (self)
            notice(t().send.selection_error(errorText(std::current_exception())));
        co_return;
    }
    if (!self)
        co_return;
    int count = 0;
    QList<SelectionEntry> entries = _selection.entriesFor(result, count);
    appendEntries(std::move(entries), count);
}

QCoro::Task<> SendViewModel::ingestPlatformFiles(QList<PickedFile> files)
{
    QPointer<SendViewModel> self = this;
    const ClassifyResult result = co_await classifyPlatformFilesForSend(std::move(files));
    if (!self)
        co_return;
    int count = 0;
    QList<SelectionEntry> entries = _selection.entriesFor(result, count);
    appendEntries(std::move(entries), count);
}

QCoro::Task<> SendViewModel::ingestText(QString text, SendTextKind kind)
{
    QPointer<SendViewModel> self = this;
    std::optional<SendTextFile> written;
    try {
        written = co_await writeSendTextFile(std::move(text), kind);
    } catch (...) {
        if (self)
            notice(t().send.selection_error(errorText(std::current_exception())));
        co_return;
    }
    if (!self)
        co_return; // the file stays for the sweeps, no longer leased
    const qint64 size = written->file.size;
    _selection.append({_selection.entryForOwnedFile(std::move(written->file), std::move(written->lease))});
    showSelection();
    notice(kind == SendTextKind::paste ? t().send.paste_added(formatBytes(size))
                                       : t().send.text_added(formatBytes(size)));
}

void SendViewModel::addText(const QString &text)
{
    if (!text.trimmed().isEmpty())
        run(ingestText(text, SendTextKind::text));
}

bool SendViewModel::acceptsText(const QString &text)
{
    return !text.trimmed().isEmpty();
}

void SendViewModel::pastePressed()
{
    run([](QPointer<SendViewModel> self) -> QCoro::Task<> {
        try {
            const ClipboardSnapshot snapshot = co_await readClipboard();
            if (!self)
                co_return;
            if (snapshot.kind == ClipboardKind::empty || !snapshot.text) {
                self->notice(t().send.clipboard_empty);
                co_return;
            }
            co_await self->ingestText(*snapshot.text, SendTextKind::paste);
        } catch (...) {
            if (self)
                self->notice(t().send.selection_error(errorText(std::current_exception())));
        }
    }(this));
}

QCoro::Task<> SendViewModel::pick(PickKind kind)
{
    QPointer<SendViewModel> self = this;
    const NativePicker picker = _picker;
    try {
        QStringList paths = co_await picker.pick(kind);
        if (!self)
            co_return;
        paths.removeAll(QString());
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
        notice(kind == PickKind::Folder  ? texts.folder_selection_error(error)
               : kind == PickKind::Media ? texts.photo_selection_error(error)
                                         : texts.selection_error(error));
    }
}

void SendViewModel::pickFiles()
{
    run(pick(PickKind::Files));
}

void SendViewModel::pickFolder()
{
    run(pick(PickKind::Folder));
}

void SendViewModel::pickPhotos()
{
    run(pick(PickKind::Media));
}

void SendViewModel::remove(const QString &id)
{
    std::optional<SelectionEntry> removed = _selection.remove(id);
    if (!removed)
        return;
    showSelection();
    if (removed->ownedByScreen() && removed->file() && !removed->file()->path.isEmpty())
        deleteOwnedFile(removed->file()->path);
}

void SendViewModel::takePendingShare()
{
    if (_shareConsumed)
        return;
    auto pending = container().notifier(pendingShareProvider);
    const std::optional<IncomingShare> share = pending->state();
    if (!share)
        return;
    _shareConsumed = true;
    pending->clear();
    if (share->hasFiles())
        run(ingestPaths(share->files));
    else if (share->hasText())
        notice(t().send.text_share_not_supported);
}

void SendViewModel::toggleTheme()
{
    run(container().notifier(themeModeProvider)->toggle());
}

// Drop zone

void SendViewModel::setDropState(bool dragging, bool processing)
{
    if (dragging == _dragging && processing == _processing)
        return;
    _dragging = dragging;
    _processing = processing;
    Q_EMIT dropStateChanged();
}

void SendViewModel::onDragEntered()
{
    setDropState(true, _processing);
}

void SendViewModel::onDragLeft()
{
    setDropState(false, _processing);
}

void SendViewModel::onDropped(const DroppedItems &items)
{
    // Every drop ends the drag over the window, also one that is turned away.
    if (_processing) {
        setDropState(false, true);
        return; // one drop at a time
    }
    QStringList paths = items.paths;
    paths.removeAll(QString());
    setDropState(false, true);
    run(takeDrop(std::move(paths)));
}

QCoro::Task<> SendViewModel::takeDrop(QStringList paths)
{
    QPointer<SendViewModel> self = this;
    if (!paths.isEmpty())
        co_await ingestPaths(std::move(paths));
    if (self)
        setDropState(_dragging, false);
}

// Destinations

DestinationBarState SendViewModel::bar() const
{
    return destinationBarOf(_targets, _target.has_value() && !_targets.isEmpty(), _localRoom, _sending);
}

QVariantMap SendViewModel::peerAvatar() const
{
    if (!bar().singlePeer)
        return {};
    const DiscoveredDevice &target = _targets.front();
    // As the directory shows the peer; one that is no longer visible keeps what it announced, without a picture.
    const std::optional<ShownPeer> shown = _directory->find(target.peerKey());
    QVariantMap avatar{{QStringLiteral("deviceType"), int(shown ? shown->kind : DeviceType::of(target.deviceType))},
                       {QStringLiteral("emoji"), shown ? shown->emoji : target.emoji},
                       {QStringLiteral("colorTag"), shown ? shown->colorTag : target.colorTag}};
    if (shown && !shown->avatar.isEmpty())
        avatar.insert(QStringLiteral("imageData"), shown->avatar);
    return avatar;
}

void SendViewModel::syncRouteDestination(const QList<DiscoveredDevice> &visible)
{
    if (!_target || !_targets.isEmpty())
        return;
    const std::optional<DiscoveredDevice> peer = matchRouteTarget(*_target, visible);
    if (!peer)
        return;
    QTimer::singleShot(0, this, [this, peer = *peer] {
        if (!_targets.isEmpty())
            return;
        _targets = {peer};
        Q_EMIT destinationsChanged();
    });
}

DevicePickerModel *SendViewModel::chooseDestination()
{
    if (bar().chevron == false)
        return nullptr; // locked to the route's peer
    if (_directory->state().isEmpty()) {
        notice(t().send.no_devices_snackbar);
        return nullptr;
    }
    QSet<QString> keys;
    for (const DiscoveredDevice &peer : _targets)
        keys.insert(peer.peerKey());
    if (_devicePicker)
        _devicePicker->deleteLater();
    _devicePicker = new DevicePickerModel(container(), std::move(keys), this);
    connect(_devicePicker, &DevicePickerModel::confirmed, this, &SendViewModel::applyPick);
    QQmlEngine::setObjectOwnership(_devicePicker, QQmlEngine::CppOwnership);
    return _devicePicker;
}

void SendViewModel::applyPick(const QList<DiscoveredDevice> &devices, bool localRoom)
{
    _targets = devices;
    _localRoom = localRoom;
    Q_EMIT destinationsChanged();
}

// Sending

void SendViewModel::send()
{
    const QList<DiscoveredDevice> targets = _targets;
    if (targets.isEmpty()) {
        notice(t().send.select_destination_first);
        return;
    }
    QList<SendFile> files;
    try {
        files = _selection.flatten();
    } catch (const StateError &error) {
        notice(error.message(), false, true, error.message());
        return;
    }
    if (files.isEmpty()) {
        notice(t().send.select_files_first);
        return;
    }
    _sending = true;
    Q_EMIT destinationsChanged();

    SendOrder order;
    order.files = std::move(files);
    order.leases = _selection.writtenLeases();
    order.targets = targets;
    order.pins = _pins;
    order.screen = this;
    order.onStarted = [this] { go(routePaths::queue); };
    order.onSucceeded = [this] {
        notice(QStringLiteral("✓ ") + t().send.plural_files_sent(_selection.totalFileCount()), true);
        _selection.clear();
        showSelection();
        if (!_target) {
            _targets.clear();
            _localRoom = false;
        }
    };
    order.onFinished = [this] {
        _sending = false;
        Q_EMIT destinationsChanged();
    };
    container().read(sendJobsProvider)->start(std::move(order));
}

} // namespace tembrel
