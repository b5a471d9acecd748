#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QQuickWindow;
class QWindow;

namespace tembrel::test {

// One node of a window's accessibility tree, read the way a screen reader reads it.
struct AccessibleNode
{
    QAccessibleInterface *node = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
};

// Every node of the window's tree that is not invisible, depth first from the window's own interface, walked
// through child(i) as an assistive technology walks it.
QList<AccessibleNode> accessibleNodes(QWindow *window);

// The strings of the Text items a sighted user sees in the window: visible, not transparent, not clipped away
// by a clipping ancestor, inside the window, not blank. Text items in `symbolFamily` draw pictures (icons), not
// texts, and are left out.
QStringList visibleTexts(QQuickWindow *window, const QString &symbolFamily);

// The visible texts that no node of the tree carries as (part of) its name or description. Case aside: a text
// drawn in capitals may be named as it is written.
QStringList textsMissingFromTree(QQuickWindow *window, const QString &symbolFamily);

// The first node of the tree with this role whose name is `name`, or null.
QAccessibleInterface *findNode(QWindow *window, QAccessible::Role role, const QString &name);

} // namespace tembrel::test
