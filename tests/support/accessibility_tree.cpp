/*
 * Reads a window in two ways, as its accessibility tree and as the Qt Quick items drawn in it, and
 * reports where the two disagree. collect() flattens the tree into a list that the queries filter,
 * and gather() lists the drawn texts. Each query walks the window afresh, so its result describes
 * that moment only. The returned nodes hold plain interface pointers that this code does not own.
 */
#include "tests/support/accessibility_tree.h"

#include <QMetaEnum>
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
    // An invisible node takes its whole subtree with it, as its children are not visited.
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
    // isVisible() already accounts for hidden ancestors, but opacity() is the item's own value, so
    // the loop below multiplies it up the parent chain: 0.1 inside 0.05 gives 0.005, which counts
    // as unseen.
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersected(window);
    qreal opacity = 1;
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        opacity *= at->opacity();
        // The item's own clip is skipped because the area starts out as its own rectangle.
        if (at != item && at->clip())
            area = area.intersected(at->mapRectToScene(QRectF(0, 0, at->width(), at->height())));
    }
    return opacity > 0.01 && area.width() >= 1 && area.height() >= 1;
}

void gather(const QQuickItem *item, const QRectF &window, const QStringList &symbolFamilies, QStringList &out)
{
    // Only a hidden or see-through item ends the descent. One that merely lies outside the window
    // is still entered, as its children may be placed inside it.
    if (!item->isVisible() || item->opacity() <= 0.01)
        return;
    // The type is matched by class name and read through properties, which needs no private Qt
    // Quick header.
    if (item->inherits("QQuickText") && seen(item, window)) {
        const QString text = item->property("text").toString().trimmed();
        const QFont font = item->property("font").value<QFont>();
        if (!text.isEmpty() && !symbolFamilies.contains(font.family()))
            out.append(text);
    }
    for (const QQuickItem *child : item->childItems())
        gather(child, window, symbolFamilies, out);
}

// Static texts and notices are not controls here; controlsRepeatedBelow() adds them itself, and
// unnamedControls() leaves them out.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::EditableText:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *node)
{
    // Both values go into one arg() call, so a "%2" within the first is not taken for a
    // placeholder.
    return QStringLiteral("%1 '%2'").arg(
        QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())),
        node->text(QAccessible::Name));
}

// The visible nodes below `node` that say again what `control` says.
void repeatsBelow(QAccessibleInterface *control, QAccessibleInterface *node, int depth, QStringList &out)
{
    if (node == nullptr || !node->isValid() || depth > kMaxDepth)
        return;
    // `control` stays the same while `node` descends. The child's text must lie within the
    // control's, not the other way round: a button 'Send file' with a child 'send' gives "Button
    // 'Send file' > 'send'".
    const QString name = control->text(QAccessible::Name).trimmed();
    const QString description = control->text(QAccessible::Description);
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (child == nullptr || !child->isValid() || child->state().invisible)
            continue;
        const QString said = child->text(QAccessible::Name).trimmed();
        if (!said.isEmpty() &&
            (name.contains(said, Qt::CaseInsensitive) || description.contains(said, Qt::CaseInsensitive)))
            out.append(describe(control) + QStringLiteral(" > '") + said + QLatin1Char('\''));
        repeatsBelow(control, child, depth + 1, out);
    }
}

} // namespace

QList<AccessibleNode> accessibleNodes(QWindow *window)
{
    QList<AccessibleNode> nodes;
    // A null interface for the window gives an empty list, as collect() returns at once.
    collect(QAccessible::queryAccessibleInterface(window), 0, nodes);
    return nodes;
}

QStringList visibleTexts(QQuickWindow *window, const QStringList &symbolFamilies)
{
    QStringList texts;
    gather(window->contentItem(), QRectF(QPointF(0, 0), window->size()), symbolFamilies, texts);
    return texts;
}

QStringList textsMissingFromTree(QQuickWindow *window, const QStringList &symbolFamilies)
{
    const QList<AccessibleNode> nodes = accessibleNodes(window);
    QStringList missing;
    for (const QString &text : visibleTexts(window, symbolFamilies)) {
        // One node must carry the whole text; a text split over two nodes counts as missing. A
        // missing text drawn twice is listed twice.
        const bool found = std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode &node) {
            return node.name.contains(text, Qt::CaseInsensitive) ||
                   node.description.contains(text, Qt::CaseInsensitive);
        });
        if (!found)
            missing.append(text);
    }
    return missing;
}

QStringList controlsRepeatedBelow(QWindow *window)
{
    QStringList repeated;
    // Every matching node starts its own search, so a text below two nested controls can be
    // reported once for each.
    for (const AccessibleNode &node : accessibleNodes(window))
        if (isControl(node.role) || node.role == QAccessible::StaticText || node.role == QAccessible::AlertMessage)
            repeatsBelow(node.node, node.node, 0, repeated);
    return repeated;
}

QStringList unnamedControls(QWindow *window)
{
    QStringList unnamed;
    for (const AccessibleNode &node : accessibleNodes(window))
        if (isControl(node.role) && node.name.trimmed().isEmpty())
            unnamed.append(describe(node.node) + QStringLiteral(" (") + node.description + QLatin1Char(')'));
    return unnamed;
}

QAccessibleInterface *findNode(QWindow *window, QAccessible::Role role, const QString &name)
{
    // Unlike the searches above, this compares the name exactly, case and spaces included. Parents
    // come before children, so the outer of two equal nodes wins.
    for (const AccessibleNode &node : accessibleNodes(window))
        if (node.role == role && node.name == name)
            return node.node;
    return nullptr;
}

} // namespace tembrel::test
