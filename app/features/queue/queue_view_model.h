#pragma once

#include "core/engine/peer_directory.h"
#include "core/engine/queue/transfer_row.h"
#include "core/routing/page_view_model.h"
#include "core/routing/screen_navigation.h"
#include "core/utils/speed_unit.h"
#include "core/widgets/keyed_list_model.h"
#include "features/queue/file_tree_lines.h"
#include "features/queue/transfer_controls.h"
#include "platform/async/subscription.h"
#include "platform/time/timestamp.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace tembrel {

class QueueNotifier;
class Translations;
template <typename S> class StateHolder;

// The queue screen: the model's rows filtered and sorted, one keyed list entry per row id, so a refresh tick
// changes only the roles of the rows that moved on; the filter and the sort order start fresh with every visit,
// the expansions live in the container. Each expanded row's file tree is its own small keyed list. Event-loop
// thread only.
class QueueViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex NOTIFY filterIndexChanged)
    Q_PROPERTY(bool sortCompletedFirst READ sortCompletedFirst NOTIFY sortModeChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY rowsChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
    Q_PROPERTY(bool scrolling READ scrolling WRITE setScrolling NOTIFY scrollingChanged)

public:
    enum Filter { All, Active, Sent, Received };
    Q_ENUM(Filter)
    // The status dot at a row's avatar (its role "dot").
    enum StatusDot { NoDot, RunningDot, FailedDot };
    Q_ENUM(StatusDot)

    // The time the ages count from: the system clock unless a test gives its own.
    QueueViewModel(PageContext context, std::shared_ptr<ScreenNavigation> navigation,
                   std::function<Timestamp()> now = &Timestamp::now, QObject *parent = nullptr);
    ~QueueViewModel() override;

    QAbstractItemModel *rows() { return &m_list; }
    const KeyedListModel &list() const { return m_list; }
    int filterIndex() const { return m_filter; }
    void setFilterIndex(int index);
    SortMode sortMode() const { return m_sort; }
    bool sortCompletedFirst() const { return m_sort == SortMode::completed; }
    bool canClear() const { return m_canClear; }
    bool empty() const { return m_list.rowCount() == 0; }
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool scrolling);

    Q_INVOKABLE void toggleSort();
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void back();
    // Opens or closes a row of two or more files; other rows ignore it.
    Q_INVOKABLE void toggleRow(const QString &rowId);
    // Opens or closes a folder of an expanded row's tree by its key.
    Q_INVOKABLE void toggleFolder(const QString &key);
    Q_INVOKABLE void pauseOrResume(const QString &rowId);
    Q_INVOKABLE void cancel(const QString &rowId);

    // The tree of an expanded row, null for others; owned here and kept while the row stays expanded.
    KeyedListModel *nodesOf(const QString &rowId) const { return m_trees.value(rowId).model; }

    // A folder node's expansion key: the row id, its depth and its name, joined by "::".
    static QString folderKey(const QString &rowId, int depth, const QString &name);

Q_SIGNALS:
    void filterIndexChanged();
    void sortModeChanged();
    void rowsChanged();
    void scrollingChanged();

private:
    struct FileTree
    {
        KeyedListModel *model = nullptr; // a child of this view model
        FileTreeLines lines;
    };

    void rebuild();
    KeyedRow tileOf(const TransferRow &row, const Translations &texts, Timestamp now) const;
    FileTree &treeFor(const TransferRow &row);
    const TransferRow *findRow(const QString &rowId) const;
    void toggleKey(const QString &key);

    std::shared_ptr<ScreenNavigation> m_navigation;
    std::function<Timestamp()> m_now;
    std::shared_ptr<QueueNotifier> m_queue;
    std::shared_ptr<StateHolder<QSet<QString>>> m_expanded;
    std::shared_ptr<TransferControls> m_controls;
    std::shared_ptr<PeerDirectory> m_directory;
    std::vector<Subscription> m_subscriptions;

    KeyedListModel m_list;
    QHash<QString, FileTree> m_trees; // by row id
    int m_filter = All;
    SortMode m_sort = SortMode::active;
    bool m_canClear = false;
    bool m_scrolling = false;
    SpeedUnit m_unit = SpeedUnit::mbps;
};

} // namespace tembrel
