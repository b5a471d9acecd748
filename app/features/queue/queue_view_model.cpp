/*
 * Turns the queue's transfer rows into keyed tiles for QML and sends the user's taps back to the
 * queue and the transfer controls. Changes to the rows, expansions, speed unit, peers, language,
 * filter or sort order all end in rebuild(), which filters, sorts, makes the tiles and hands the
 * full list to m_list. Pausing and cancelling do not edit a tile: they go to the controls, and the
 * next rebuild reads the new state back. m_trees carries the file trees of expanded rows from one
 * rebuild to the next.
 */
#include "features/queue/queue_view_model.h"

#include "core/engine/discovery_providers.h"
#include "core/engine/queue/queue_providers.h"
#include "core/i18n/locale_settings.h"
#include "core/routing/routes.h"
#include "core/services/discovery/records/device_type.h"
#include "core/services/preferences/display_preferences.h"
#include "core/utils/formatters.h"
#include "features/queue/queue_texts.h"
#include "platform/providers/provider_container.h"

#include <cmath>

namespace tembrel {

namespace {

// The order here is the order of the values in tileOf(): a new role needs its value at the same
// position there, or the later roles show each other's data.
constexpr RoleNames kTileRoles{"title",     "subtitle",  "failed",    "running",     "deviceType",
                               "avatar",    "emoji",     "colorTag",  "dot",         "progress",
                               "bytesText", "speedText", "etaText",   "percentText", "expandable",
                               "expanded",  "paused",    "cancelled", "nodes"};

bool passes(int filter, const TransferRow &row)
{
    switch (filter) {
    case QueueViewModel::Active:
        return isRunning(row.status);
    case QueueViewModel::Sent:
        return row.direction == RowDirection::outbound;
    case QueueViewModel::Received:
        return row.direction == RowDirection::inbound;
    default:
        return true;
    }
}

// Rounds to the nearest whole percent, so 0.456 gives "46%" and 0.996 already gives "100%".
QString percentOf(double progress)
{
    return QString::number(static_cast<qint64>(std::round(progress * 100))) + u'%';
}

} // namespace

QueueViewModel::QueueViewModel(PageContext context, std::shared_ptr<ScreenNavigation> navigation,
                               std::function<Timestamp()> now, QObject *parent)
    : PageViewModel(context, QStringLiteral("queue"), parent), m_navigation(std::move(navigation)),
      m_now(std::move(now)), m_queue(container().notifier(queueRowsProvider)),
      m_expanded(container().notifier(expandedTransfersProvider)),
      m_controls(container().read(transferControlsProvider)), m_directory(container().notifier(peerDirectoryProvider)),
      m_list(kTileRoles.list())
{
    const auto follow = [this](const auto &) { rebuild(); };
    m_subscriptions.push_back(m_queue->addListener(follow));
    m_subscriptions.push_back(m_expanded->addListener(follow));
    const auto speedUnit = container().notifier(speedUnitProvider);
    // Copied before the first rebuild() below, which would otherwise format speeds in the member's
    // default unit.
    m_unit = speedUnit->state();
    m_subscriptions.push_back(speedUnit->addListener([this](SpeedUnit unit) {
        m_unit = unit;
        rebuild();
    }));
    m_subscriptions.push_back(m_directory->addListener([this](const auto &) { rebuild(); }));
    connect(&LocaleSettings::instance(), &LocaleSettings::providerTableChanged, this, [this] {
        // The kept lines were made with the earlier table's texts, so they are dropped before the
        // rebuild passes in the new one.
        for (FileTree &tree : m_trees)
            tree.lines.clear();
        rebuild();
    });
    rebuild();
}

QueueViewModel::~QueueViewModel()
{
    // The listeners capture this, and the notifiers are shared and may live longer, so no
    // subscription may outlast the view model.
    for (Subscription &subscription : m_subscriptions)
        subscription.cancel();
}

QString QueueViewModel::folderKey(const QString &rowId, int depth, const QString &name)
{
    return FileTreeLines::keyOf(rowId, depth, name);
}

void QueueViewModel::setFilterIndex(int index)
{
    // Relies on the enum running from All (0) to Received (3): -1 or 4 is ignored, and so is the
    // current index, without a signal or a rebuild.
    if (index < All || index > Received || index == m_filter)
        return;
    m_filter = index;
    Q_EMIT filterIndexChanged();
    rebuild();
}

void QueueViewModel::setScrolling(bool scrolling)
{
    if (scrolling == m_scrolling)
        return;
    m_scrolling = scrolling;
    Q_EMIT scrollingChanged();
}

void QueueViewModel::toggleSort()
{
    m_sort = m_sort == SortMode::active ? SortMode::completed : SortMode::active;
    Q_EMIT sortModeChanged();
    rebuild();
}

void QueueViewModel::clearFinished()
{
    m_queue->clearHistory();
}

void QueueViewModel::back()
{
    m_navigation->popOr(routePaths::home);
}

void QueueViewModel::toggleRow(const QString &rowId)
{
    const TransferRow *row = findRow(rowId);
    // The same condition as `expandable` in tileOf(), so a tap on a row that cannot open leaves no
    // key behind in the shared set.
    if (row && row->fileCount >= 2 && !row->nodes.isEmpty())
        toggleKey(rowId);
}

void QueueViewModel::toggleFolder(const QString &key)
{
    toggleKey(key);
}

// Row ids and folder keys share one set. It is copied, changed and set as a whole, so that the
// listener on m_expanded does the rebuild; remove() returns false for a key that was absent, which
// then means opening it.
void QueueViewModel::toggleKey(const QString &key)
{
    QSet<QString> next = m_expanded->state();
    if (!next.remove(key))
        next.insert(key);
    m_expanded->set(std::move(next));
}

void QueueViewModel::pauseOrResume(const QString &rowId)
{
    // Looked up at the time of the tap: the row may have finished or left since its tile was
    // drawn.
    const TransferRow *row = findRow(rowId);
    if (!row || !isRunning(row->status))
        return;
    if (row->outboundKey) {
        // A cancelled send can still be listed as running for a while; it must be neither paused
        // nor resumed.
        const ControlState state = m_controls->outboundState(*row->outboundKey);
        if (state.cancelled)
            return;
        if (state.paused)
            m_controls->resumeOutbound(*row->outboundKey);
        else
            m_controls->pauseOutbound(*row->outboundKey);
    } else if (row->inboundSessionId) {
        if (m_controls->inboundState(*row->inboundSessionId).paused)
            m_controls->resumeInbound(*row->inboundSessionId);
        else
            m_controls->pauseInbound(*row->inboundSessionId);
    }
}

void QueueViewModel::cancel(const QString &rowId)
{
    const TransferRow *row = findRow(rowId);
    if (!row || !isRunning(row->status))
        return;
    if (row->outboundKey)
        m_controls->cancelOutbound(*row->outboundKey);
    else if (row->inboundSessionId)
        m_controls->cancelInbound(*row->inboundSessionId);
}

// The pointer reaches into the queue's current state, so use it at once and do not keep it across
// a change of the rows. Null when no row has the id.
const TransferRow *QueueViewModel::findRow(const QString &rowId) const
{
    for (const TransferRow &row : m_queue->state().rows)
        if (row.id == rowId)
            return &row;
    return nullptr;
}

// Makes the whole list anew from the current state; the row ids let m_list match new tiles to old
// ones. The order matters: trees are filled before the tiles that point at them are set, and
// closed trees are deleted only after the old tiles are replaced.
void QueueViewModel::rebuild()
{
    const QList<TransferRow> &all = m_queue->state().rows;
    // Looks at all rows, not just the filtered ones: under the Active filter a hidden finished row
    // still makes the history clearable.
    const bool canClear =
        std::any_of(all.cbegin(), all.cend(), [](const TransferRow &row) { return isFinished(row.status); });

    QList<TransferRow> shown;
    for (const TransferRow &row : all)
        if (passes(m_filter, row))
            shown.append(row);
    shown = sortTransferRows(m_sort, std::move(shown));

    const Translations &texts = LocaleSettings::instance().providerTable();
    // Read once, so that all ages in one pass count from the same moment.
    const Timestamp now = m_now();
    QSet<QString> expandedRows;
    QList<KeyedRow> tiles;
    tiles.reserve(shown.size());
    for (const TransferRow &row : shown) {
        KeyedRow tile = tileOf(row, texts, now);
        // tileOf() has already decided whether the row is open; reading its value back keeps the
        // tree and the tile in agreement.
        if (tile.values[kTileRoles.index("expanded")].toBool()) {
            expandedRows.insert(row.id);
            FileTree &tree = treeFor(row);
            tree.model->setRows(tree.lines.update(row.id, row.nodes, m_expanded->state(), texts));
            tile.values[kTileRoles.index("nodes")] = QVariant::fromValue<QObject *>(tree.model);
        }
        tiles.append(std::move(tile));
    }
    // Trees of rows that closed or left go once the tiles no longer point at them.
    QList<KeyedListModel *> gone;
    // erase() returns the next entry, so the iterator is advanced by hand only when a tree stays.
    for (auto it = m_trees.begin(); it != m_trees.end();) {
        if (expandedRows.contains(it.key())) {
            ++it;
            continue;
        }
        gone.append(it.value().model);
        it = m_trees.erase(it);
    }

    // Must be read before setRows(), because empty() asks m_list itself. It concerns the filtered
    // list, so a filter that matches nothing counts as empty too.
    const bool wasEmpty = empty();
    m_list.setRows(std::move(tiles));
    for (KeyedListModel *tree : gone)
        tree->deleteLater();
    // rowsChanged() announces only canClear and empty; changes inside tiles reach QML through the
    // list model, so a plain progress tick emits nothing here.
    if (canClear != m_canClear || wasEmpty != empty()) {
        m_canClear = canClear;
        Q_EMIT rowsChanged();
    }
    // An empty list ends a scroll that the list can no longer report the end of.
    if (empty() && m_scrolling)
        QMetaObject::invokeMethod(
            this, [this] { setScrolling(false); }, Qt::QueuedConnection);
}

// Builds the values in the order of kTileRoles. The last one, "nodes", stays null here; rebuild()
// fills it in for expanded rows.
KeyedRow QueueViewModel::tileOf(const TransferRow &row, const Translations &texts, Timestamp now) const
{
    const QString peerName = peerDisplayName(row.peerAlias, texts);
    const bool running = isRunning(row.status);
    const bool expandable = row.fileCount >= 2 && !row.nodes.isEmpty();
    // A row id left in the set does not open a row that has fewer than two files or no nodes.
    const bool expanded = expandable && m_expanded->state().contains(row.id);

    // The sender as discovery lists it now, when it does: its kind, emoji and tag follow the peer, not the row.
    QVariant avatar;
    QString emoji;
    QString colorTag;
    // The type stored in the row is the fallback when discovery does not list the peer.
    DeviceType::Kind kind = DeviceType::of(row.peerType);
    if (!row.peerFingerprint.isEmpty()) {
        if (const QByteArray picture = m_directory->avatarOf(row.peerFingerprint); !picture.isEmpty())
            avatar = picture;
        if (const std::optional<ShownPeer> peer = m_directory->find(row.peerFingerprint)) {
            kind = peer->kind;
            emoji = peer->emoji;
            colorTag = peer->colorTag;
        }
    }

    // Stays at neither paused nor cancelled for rows that are not running; the controls are not
    // asked about those.
    ControlState control;
    if (running && row.outboundKey)
        control = m_controls->outboundState(*row.outboundKey);
    else if (running && row.inboundSessionId)
        control = m_controls->inboundState(*row.inboundSessionId);

    // RowStatus::active counts as running in isRunning() but gets no dot; only sending and
    // receiving do.
    const int dot = row.status == RowStatus::failed                                          ? FailedDot
                    : row.status == RowStatus::sending || row.status == RowStatus::receiving ? RunningDot
                                                                                             : NoDot;
    return KeyedRow{row.id,
                    {rowTitle(row, peerName, texts), rowSubtitle(row, peerName, now, texts),
                     row.status == RowStatus::failed, running, static_cast<int>(kind), avatar, emoji, colorTag, dot,
                     row.progress, row.doneLabel + QStringLiteral(" / ") + row.totalLabel,
                     formatSpeedInUnit(row.bytesPerSecond, m_unit),
                     running ? remainingText(row.eta(), texts) : QString(), percentOf(row.progress), expandable,
                     expanded, control.paused, control.cancelled, QVariant::fromValue<QObject *>(nullptr)}};
}

// The first call for a row inserts an entry with a null model and then creates the model, with
// this view model as parent. The reference holds only until the next insertion into m_trees, so
// finish with one tree before asking for another.
QueueViewModel::FileTree &QueueViewModel::treeFor(const TransferRow &row)
{
    FileTree &tree = m_trees[row.id];
    if (!tree.model)
        tree.model = new KeyedListModel(FileTreeLines::roles(), this);
    return tree;
}

} // namespace tembrel
