#include "core/widgets/list_tab_order.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <optional>

namespace tembrel {

namespace {

constexpr int kContain = 4;        // ListView.Contain: scrolls just far enough that the row shows whole
constexpr int kChainLimit = 10000; // more stops than any window has: a chain that never leaves the view

// Forward for Tab, backward for Shift+Tab; none for any other key. Qt's own chain leaves Tab with Ctrl or Alt to
// the controls.
std::optional<bool> tabDirection(const QKeyEvent &event)
{
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0)
        return std::nullopt;
    if (event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (event.modifiers() & Qt::ShiftModifier)))
        return false;
    if (event.key() == Qt::Key_Tab)
        return true;
    return std::nullopt;
}

// The Tab stops inside `item`, in the order Qt's chain visits them there.
void collectStops(QQuickItem *item, QList<QQuickItem *> &stops)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (item->activeFocusOnTab())
        stops.append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectStops(child, stops);
}

QList<QQuickItem *> stopsIn(QQuickItem *item)
{
    QList<QQuickItem *> stops;
    if (item != nullptr)
        collectStops(item, stops);
    return stops;
}

} // namespace

ListTabOrder::ListTabOrder(QObject *parent) : QObject(parent)
{
}

ListTabOrder::~ListTabOrder()
{
    watchWindow(nullptr);
}

QQuickItem *ListTabOrder::view() const
{
    return m_view;
}

void ListTabOrder::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (m_view)
        connect(m_view, &QQuickItem::windowChanged, this, &ListTabOrder::watchWindow);
    watchWindow(m_view ? m_view->window() : nullptr);
    Q_EMIT viewChanged();
}

void ListTabOrder::watchWindow(QQuickWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // The window sees a key before the item with the focus does, and so before Qt's chain moves the focus.
    if (m_window)
        m_window->installEventFilter(this);
}

bool ListTabOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != m_window || !m_view || !m_view->isVisible())
        return false;
    const std::optional<bool> forward = tabDirection(*static_cast<QKeyEvent *>(event));
    if (!forward)
        return false;
    QQuickItem *to = nextStop(m_window->activeFocusItem(), *forward);
    if (to == nullptr)
        return false;
    to->forceActiveFocus(*forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QQuickItem *ListTabOrder::content() const
{
    return m_view->property("contentItem").value<QQuickItem *>();
}

QQuickItem *ListTabOrder::nextStop(QQuickItem *from, bool forward)
{
    QQuickItem *inside = content();
    if (inside == nullptr || from == nullptr)
        return nullptr;
    if (!inside->isAncestorOf(from)) {
        // Coming in from outside: the view's first stop, or its last going back; elsewhere Qt's chain decides.
        QQuickItem *natural = from->nextItemInFocusChain(forward);
        if (natural == nullptr || !inside->isAncestorOf(natural))
            return nullptr;
        return stopAfter(forward ? kHeader - 1 : footer() + 1, forward);
    }
    const std::optional<int> place = placeOf(from);
    if (!place)
        return nullptr;
    const QList<QQuickItem *> stops = stopsIn(holderOf(from));
    qsizetype at = stops.size() - 1;
    while (at >= 0 && stops[at] != from && !stops[at]->isAncestorOf(from))
        --at;
    const qsizetype next = at + (forward ? 1 : -1);
    if (at >= 0 && next >= 0 && next < stops.size())
        return stops[next];
    if (QQuickItem *stop = stopAfter(*place, forward))
        return stop;
    return stopOutside(from, forward);
}

int ListTabOrder::footer() const
{
    return m_view->property("count").toInt();
}

QQuickItem *ListTabOrder::holderOf(QQuickItem *item) const
{
    QQuickItem *inside = content();
    while (item != nullptr && item->parentItem() != inside)
        item = item->parentItem();
    return item;
}

std::optional<int> ListTabOrder::placeOf(QQuickItem *item) const
{
    QQuickItem *holder = holderOf(item);
    if (holder == nullptr)
        return std::nullopt;
    if (holder == m_view->property("headerItem").value<QQuickItem *>())
        return kHeader;
    if (holder == m_view->property("footerItem").value<QQuickItem *>())
        return footer();
    int row = -1;
    QMetaObject::invokeMethod(m_view, "indexAt", Q_RETURN_ARG(int, row),
                              Q_ARG(qreal, holder->x() + holder->width() / 2),
                              Q_ARG(qreal, holder->y() + holder->height() / 2));
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

QQuickItem *ListTabOrder::itemAt(int place)
{
    if (place == kHeader)
        return m_view->property("headerItem").value<QQuickItem *>();
    if (place == footer())
        return m_view->property("footerItem").value<QQuickItem *>();
    QMetaObject::invokeMethod(m_view, "positionViewAtIndex", Q_ARG(int, place), Q_ARG(int, kContain));
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(m_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, place));
    return row;
}

QQuickItem *ListTabOrder::stopAfter(int place, bool forward)
{
    const QPointF position(m_view->property("contentX").toReal(), m_view->property("contentY").toReal());
    const int step = forward ? 1 : -1;
    QList<QQuickItem *> stops;
    for (place += step; place >= kHeader && place <= footer(); place += step) {
        stops = stopsIn(itemAt(place));
        if (!stops.isEmpty())
            break;
    }
    // Rows passed by on the way to the header, the footer or out of the view leave it where it was; a stop there
    // shows itself as it takes the focus.
    if (stops.isEmpty() || place == kHeader || place == footer()) {
        m_view->setProperty("contentX", position.x());
        m_view->setProperty("contentY", position.y());
    }
    if (stops.isEmpty())
        return nullptr;
    return forward ? stops.first() : stops.last();
}

QQuickItem *ListTabOrder::stopOutside(QQuickItem *from, bool forward) const
{
    QQuickItem *inside = content();
    QQuickItem *item = from;
    for (int i = 0; i < kChainLimit; ++i) {
        item = item->nextItemInFocusChain(forward);
        if (item == nullptr || item == from)
            return nullptr;
        if (!inside->isAncestorOf(item))
            return item;
    }
    return nullptr;
}

} // namespace tembrel
