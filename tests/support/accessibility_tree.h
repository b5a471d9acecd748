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
// by a clipping ancestor, inside the window, not blank. Text items in `symbolFamilies` draw pictures (icons), not
// texts, and are left out.
QStringList visibleTexts(QQuickWindow *window, const QStringList &symbolFamilies);

// The visible texts that no node of the tree carries as (part of) its name or description. Case aside: a text
// drawn in capitals may be named as it is written.
QStringList textsMissingFromTree(QQuickWindow *window, const QStringList &symbolFamilies);

// What a screen reader meets twice: a control (a button, tab, check box, choice, slider or field), a text or a
// notice with a node below it that says again part of its name or description, as a label drawn by a child text
// does. Each as "role 'name' > 'repeated'".
QStringList controlsRepeatedBelow(QWindow *window);

// Controls without a name, each as "role (description)".
QStringList unnamedControls(QWindow *window);

// The first node of the tree with this role whose name is `name`, or null.
QAccessibleInterface *findNode(QWindow *window, QAccessible::Role role, const QString &name);

} // namespace tembrel::test
