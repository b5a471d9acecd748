#include "core/widgets/key_activation.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QQuickItem>

#include <algorithm>

namespace tembrel {

namespace {

// Room left between a control reached by Tab and the edge of its list: its focus ring shows whole.
constexpr qreal kRevealMargin = 8;

bool isPressKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool isMenuKey(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Menu && event.modifiers() == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

// Where a view of `extent` at `position` moves so that [start, end] (relative to its visible start) shows, its
// start first when it is longer than the view, kept within [lowest, highest].
qreal scrolledTo(qreal position, qreal start, qreal end, qreal extent, qreal lowest, qreal highest)
{
    qreal delta = 0;
    if (end + kRevealMargin > extent)
        delta = end + kRevealMargin - extent;
    if (start - delta < kRevealMargin)
        delta = start - kRevealMargin;
    return std::clamp(position + delta, lowest, std::max(lowest, highest));
}

// A paged view (a swipe view's list) shows its current page whole and moves by pages only.
bool isPaged(const QQuickItem *flickable)
{
    constexpr int kStrictlyEnforceRange = 2; // ListView.StrictlyEnforceRange
    return flickable->property("highlightRangeMode").toInt() == kStrictlyEnforceRange;
}

// The names of a flickable's properties along one axis.
struct Axis
{
    const char *position;
    const char *extent;
    const char *origin;
    const char *startMargin;
    const char *endMargin;
};
constexpr Axis kVertical{"contentY", "contentHeight", "originY", "topMargin", "bottomMargin"};
constexpr Axis kHorizontal{"contentX", "contentWidth", "originX", "leftMargin", "rightMargin"};

// Moves the flickable along `axis`, when its content is longer than its `view`, so that [start, end] shows.
void reveal(QQuickItem *flickable, const Axis &axis, qreal start, qreal end, qreal view)
{
    const auto number = [flickable](const char *name) { return flickable->property(name).toReal(); };
    if (number(axis.extent) <= view)
        return;
    const qreal lowest = number(axis.origin) - number(axis.startMargin);
    const qreal highest = number(axis.origin) + number(axis.extent) + number(axis.endMargin) - view;
    flickable->setProperty(axis.position, scrolledTo(number(axis.position), start, end, view, lowest, highest));
}

void reveal(QQuickItem *flickable, QQuickItem *item)
{
    const QRectF area = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    reveal(flickable, kVertical, area.top(), area.bottom(), flickable->height());
    reveal(flickable, kHorizontal, area.left(), area.right(), flickable->width());
}

// Scrolls every list or flickable around `item`, innermost first, just far enough that the item shows.
void revealInFlickables(QQuickItem *item)
{
    for (QQuickItem *above = item->parentItem(); above != nullptr; above = above->parentItem())
        if (above->inherits("QQuickFlickable") && !isPaged(above))
            reveal(above, item);
}

} // namespace

KeyActivation::KeyActivation(QObject *parent) : QObject(parent)
{
}

KeyActivation::~KeyActivation()
{
    if (m_target)
        m_target->removeEventFilter(this);
}

QQuickItem *KeyActivation::target() const
{
    return m_target;
}

void KeyActivation::setTarget(QQuickItem *target)
{
    if (target == m_target)
        return;
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (m_target)
        m_target->installEventFilter(this);
    applyFocusPolicy();
    Q_EMIT targetChanged();
}

void KeyActivation::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    applyFocusPolicy();
    Q_EMIT enabledChanged();
}

void KeyActivation::setPressKeys(bool pressKeys)
{
    if (pressKeys == m_pressKeys)
        return;
    m_pressKeys = pressKeys;
    Q_EMIT pressKeysChanged();
}

void KeyActivation::applyFocusPolicy()
{
    if (m_target)
        m_target->setActiveFocusOnTab(m_enabled);
}

bool KeyActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target || !m_enabled || !m_target->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            revealInFlickables(m_target);
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Qt leaves the focus on an item that hides: a control out of sight takes its keys and does nothing.
        const bool acts = !key->isAutoRepeat() && m_target->isVisible();
        if (m_pressKeys && isPressKey(*key)) {
            // Held down, the key acts once.
            if (acts)
                Q_EMIT activated();
            return true;
        }
        if (isMenuKey(*key)) {
            if (acts)
                Q_EMIT menuRequested();
            return true;
        }
        return false;
    }
    case QEvent::KeyRelease:
        // The press acted already: a button's own key handling must not act again on the release.
        return m_pressKeys && isPressKey(*static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

} // namespace tembrel
