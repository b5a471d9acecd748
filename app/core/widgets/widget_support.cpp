/*
 * Gives QML the things it cannot easily do itself: colours from tags, focus and stacking queries,
 * accessibility of popups, line spacing, the clipboard and text measuring. The helpers keep no
 * state of their own; they work on the objects passed in. Those that take items, popups or
 * documents accept null and then do nothing or return null or false.
 */
#include "core/widgets/widget_support.h"

#include "core/utils/formatters.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tembrel {

namespace {
constexpr int kMaxTagDigits = 16; // beyond a 64-bit value the tag is not a number
}

std::optional<QColor> colorFromTag(const QString &tag)
{
    // One optional sign and at least one digit, so "", "#FF0000" and "0xFF" give no colour.
    static const QRegularExpression hex(QStringLiteral("^[+-]?[0-9A-Fa-f]+$"));
    const QString trimmed = tag.trimmed();
    if (!hex.match(trimmed).hasMatch())
        return std::nullopt;
    const bool negative = trimmed.startsWith(QLatin1Char('-'));
    const QString digits = negative || trimmed.startsWith(QLatin1Char('+')) ? trimmed.mid(1) : trimmed;
    // Counts leading zeros too, so 17 zeros are refused although their value would fit.
    if (digits.size() > kMaxTagDigits)
        return std::nullopt;
    bool ok = false;
    quint64 value = digits.toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Two's complement negation in 64 bits: "-1" becomes all ones, whose low 24 bits are white.
    if (negative)
        value = ~value + 1;
    // Drops everything above 24 bits and sets full alpha: "80112233" gives the opaque colour
    // 112233.
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (value & 0xFFFFFFu)));
}

QVariant WidgetSupport::tagColor(const QString &tag) const
{
    const auto color = colorFromTag(tag);
    return color ? QVariant::fromValue(*color) : QVariant();
}

FileItemKind::Kind WidgetSupport::fileKindFromName(const QString &name) const
{
    // The qualified name reaches the free function; unqualified, this method would call itself.
    return tembrel::fileKindFromName(name);
}

void WidgetSupport::placeAfter(QQuickItem *item, QQuickItem *sibling) const
{
    // stackAfter() works only between children of the same parent.
    if (item != nullptr && sibling != nullptr && item->parentItem() == sibling->parentItem())
        item->stackAfter(sibling);
}

QQuickItem *WidgetSupport::windowFocusItem(QQuickItem *item) const
{
    return item != nullptr && item->window() != nullptr ? item->window()->activeFocusItem() : nullptr;
}

bool WidgetSupport::inPopup(QQuickItem *item) const
{
    // Starts at the item itself and goes up the visual parents. The popup's item class is private
    // to Qt, so it is recognised by its class name.
    for (QQuickItem *at = item; at != nullptr; at = at->parentItem())
        if (at->inherits("QQuickPopupItem"))
            return true;
    return false;
}

namespace {

// The item a popup draws in: the parent of its content item (a Popup is no item itself).
QQuickItem *popupItemOf(QObject *popup)
{
    auto *content = popup != nullptr ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
    return content != nullptr ? content->parentItem() : nullptr;
}

} // namespace

void WidgetSupport::nameAccessiblePopup(QObject *popup, int role, const QString &name) const
{
    QQuickItem *popupItem = popupItemOf(popup);
    if (popupItem == nullptr)
        return;
    // The popup's context is needed to resolve the attached name Accessible through its imports.
    QQmlContext *context = qmlContext(popup);
    QQmlProperty::write(popupItem, QStringLiteral("Accessible.role"), role, context);
    QQmlProperty::write(popupItem, QStringLiteral("Accessible.name"), name, context);
}

void WidgetSupport::hideAccessiblePopup(QObject *popup) const
{
    if (QQuickItem *popupItem = popupItemOf(popup))
        QQmlProperty::write(popupItem, QStringLiteral("Accessible.ignored"), true, qmlContext(popup));
}

void WidgetSupport::setLineHeight(QQuickTextDocument *document, qreal factor, qreal size) const
{
    if (document == nullptr || document->textDocument() == nullptr)
        return;
    QTextDocument *text = document->textDocument();
    const qreal pitch = factor * size;
    // Stays true only if every block already has the fixed pitch; the loop ends at the first that
    // differs. Factor 1.5 at size 14 makes the pitch 21.
    bool spaced = true;
    for (QTextBlock block = text->begin(); spaced && block.isValid(); block = block.next())
        spaced = block.blockFormat().lineHeightType() == QTextBlockFormat::FixedHeight &&
                 qFuzzyCompare(block.blockFormat().lineHeight(), pitch);
    if (spaced)
        return; // changing nothing here keeps the text's own change signals from coming back
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(pitch, QTextBlockFormat::FixedHeight);
    // Merging sets only the line height and leaves the blocks' other formatting, such as
    // alignment, as it was.
    cursor.mergeBlockFormat(format);
}

void WidgetSupport::copyToClipboard(const QString &text) const
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace tembrel

namespace tembrel {

qreal WidgetSupport::textWidth(const QFont &font, const QString &text) const
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace tembrel
