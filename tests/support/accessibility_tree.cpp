#include "tests/support/accessibility_tree.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tembrel::test {

namespace {

// A tree deeper than this is a cycle in the interfaces, not a screen.
constexpr int kMaxDepth = 200;

void collect(QAccessibleInterface *node, int depth, QList<AccessibleNode> &out)
{
    if (node == nullptr || !node->isValid() || depth > kMaxDepth)
        return;
    if (node->state().invisible)
        return;
    out.append({node, node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description)});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), depth + 1, out);
}

// Whether a sighted user can see any of the item: shown, not see-through, inside the window and inside every
// ancestor that clips its children.
bool seen(const QQuickItem *item, const QRectF &window)
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersected(window);
    qreal opacity = 1;
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        opacity *= at->opacity();
        if (at != item && at->clip())
            area = area.intersected(at->mapRectToScene(QRectF(0, 0, at->width(), at->height())));
    }
    return opacity > 0.01 && area.width() >= 1 && area.height() >= 1;
}

void gather(const QQuickItem *item, const QRectF &window, const QString &symbolFamily, QStringList &out)
{
    if (!item->isVisible() || item->opacity() <= 0.01)
        return;
    if (item->inherits("QQuickText") && seen(item, window)) {
        const QString text = item->property("text").toString().trimmed();
        const QFont font = item->property("font").value<QFont>();
        if (!text.isEmpty() && font.family() != symbolFamily)
            out.append(text);
    }
    for (const QQuickItem *child : item->childItems())
        gather(child, window, symbolFamily, out);
}

} // namespace

QList<AccessibleNode> accessibleNodes(QWindow *window)
{
    QList<AccessibleNode> nodes;
    collect(QAccessible::queryAccessibleInterface(window), 0, nodes);
    return nodes;
}

QStringList visibleTexts(QQuickWindow *window, const QString &symbolFamily)
{
    QStringList texts;
    gather(window->contentItem(), QRectF(QPointF(0, 0), window->size()), symbolFamily, texts);
    return texts;
}

QStringList textsMissingFromTree(QQuickWindow *window, const QString &symbolFamily)
{
    const QList<AccessibleNode> nodes = accessibleNodes(window);
    QStringList missing;
    for (const QString &text : visibleTexts(window, symbolFamily)) {
        const bool found = std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode &node) {
            return node.name.contains(text, Qt::CaseInsensitive) ||
                   node.description.contains(text, Qt::CaseInsensitive);
        });
        if (!found)
            missing.append(text);
    }
    return missing;
}

QAccessibleInterface *findNode(QWindow *window, QAccessible::Role role, const QString &name)
{
    for (const AccessibleNode &node : accessibleNodes(window))
        if (node.role == role && node.name == name)
            return node.node;
    return nullptr;
}

} // namespace tembrel::test
