#pragma once

#include "core/utils/file_item_kind.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQuickTextDocument>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace tembrel {

// The colour of a device's colour tag (hexadecimal text without "#"): its low 24 bits, opaque. Empty,
// prefixed or non-hexadecimal tags give none.
std::optional<QColor> colorFromTag(const QString &tag);

// Small helpers the shared QML views need from C++.
class WidgetSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The tag's colour, or undefined when the tag gives none.
    Q_INVOKABLE QVariant tagColor(const QString &tag) const;
    Q_INVOKABLE tembrel::FileItemKind::Kind fileKindFromName(const QString &name) const;
    // Moves `item` just after `sibling` among their parent's children, the order Tab goes through them in.
    Q_INVOKABLE void placeAfter(QQuickItem *item, QQuickItem *sibling) const;
    // The item that has the keyboard focus in the item's window, or null.
    Q_INVOKABLE QQuickItem *windowFocusItem(QQuickItem *item) const;
    // Whether `item` lies in a popup (a dialog, a sheet, a menu): the keyboard is the popup's while it has it there.
    Q_INVOKABLE bool inPopup(QQuickItem *item) const;
    Q_INVOKABLE void copyToClipboard(const QString &text) const;
    // The advance of one line of text in the font, as it will be drawn.
    Q_INVOKABLE qreal textWidth(const QFont &font, const QString &text) const;
    // Gives a popup's own item (the node a screen reader finds for the popup) an accessible role and name: QML
    // cannot attach Accessible to a Popup, which is no item.
    Q_INVOKABLE void nameAccessiblePopup(QObject *popup, int role, const QString &name) const;
    // Leaves a popup's own item out of the accessibility tree, its content standing in its place: a notice is its
    // content's one alert node, not an empty popup node around it.
    Q_INVOKABLE void hideAccessiblePopup(QObject *popup) const;
    // Spaces every line of a TextEdit's text `factor` times the text's size `size` (in pixels) apart, as the line
    // heights of the text styles are: TextEdit has no lineHeight of its own. Call it again when the text changes.
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, qreal factor, qreal size) const;
};

} // namespace tembrel
