#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace tembrel {

// Tab and Shift+Tab through a list view in reading order: its header, then every row by its index, then its
// footer. A list view makes only the rows near what it shows and makes or reuses them as it scrolls, so Qt's own
// chain, which follows the order in which the view's items happen to stand, would skip the rows not made yet and
// visit reused ones out of turn. Reaching a row the view has not made scrolls it into view first.
class ListTabOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The ListView whose rows Tab goes through.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)

public:
    explicit ListTabOrder(QObject *parent = nullptr);
    ~ListTabOrder() override;

    QQuickItem *view() const;
    void setView(QQuickItem *view);

Q_SIGNALS:
    void viewChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The places of the view in reading order: its header, its rows by index (0 on), its footer (after the last).
    static constexpr int kHeader = -1;
    int footer() const;

    void watchWindow(QQuickWindow *window);
    // Where Tab (or Shift+Tab) goes from `from`, when that is the view's to say; null when Qt's chain decides.
    QQuickItem *nextStop(QQuickItem *from, bool forward);
    QQuickItem *content() const;
    // The header, footer or row of the view's content that holds `item`, and its place.
    QQuickItem *holderOf(QQuickItem *item) const;
    std::optional<int> placeOf(QQuickItem *item) const;
    // The item at a place; a row is made and scrolled into view first. Null when the view has none there.
    QQuickItem *itemAt(int place);
    // The first stop of the places after `place` (the last of those before it going back), or null.
    QQuickItem *stopAfter(int place, bool forward);
    // The next stop of Qt's chain outside the view, from `from` on.
    QQuickItem *stopOutside(QQuickItem *from, bool forward) const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
};

} // namespace tembrel
