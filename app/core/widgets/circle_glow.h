#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The soft glow around a circle: a disc of `radius` + `spread` in `color`, blurred by `blur` (a blur radius, as
// box shadows give it), centred in the item. Painted in C++ so it shows on every scene graph backend. Its
// implicit size holds the whole glow.
class CircleGlow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)

public:
    explicit CircleGlow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);

    // How far from the centre the glow reaches.
    qreal extent() const;
    // The glow's alpha, 0 to 1 of the colour's own, at `distance` from the centre.
    qreal strengthAt(qreal distance) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void changed();

private:
    void restyle();
    qreal sigma() const;

    QColor m_color = Qt::transparent;
    qreal m_radius = 0;
    qreal m_spread = 0;
    qreal m_blur = 0;
};

} // namespace tembrel
