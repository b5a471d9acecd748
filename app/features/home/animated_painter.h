#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// A painted animation of the home screen: the frame of `t` (0 to 1) in the accent colour, for a light or dark
// theme. QML drives `t`; the item repaints only when one of the three changes.
class AnimatedPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal t READ t WRITE setT NOTIFY tChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit AnimatedPainter(QQuickItem *parent = nullptr);

    qreal t() const { return m_t; }
    void setT(qreal t);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

Q_SIGNALS:
    void tChanged();
    void accentChanged();
    void darkChanged();

protected:
    // The accent at an opacity.
    QColor accentAt(qreal opacity) const;

private:
    qreal m_t = 0;
    QColor m_accent = QColor(0x06, 0x86, 0xD4);
    bool m_dark = false;
};

} // namespace tembrel
