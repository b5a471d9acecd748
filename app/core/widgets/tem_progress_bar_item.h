#pragma once

#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

class ProgressHighlight;

// The painter of the rounded transfer progress bar (TemProgressBar.qml sets it from the theme). The fill glides to each
// new value; while active and not held, a light band sweeps across the fill every 1800 ms on its own layer, so only the
// band repaints per frame.
class TemProgressBarItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The caller's hold signal (for example a list's scrolling flag): the band holds in place while true.
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(qreal targetFraction READ targetFraction NOTIFY valueChanged)
    Q_PROPERTY(qreal fraction READ fraction NOTIFY fractionChanged)
    Q_PROPERTY(bool sweepRunning READ sweepRunning NOTIFY sweepChanged)
    Q_PROPERTY(qreal sweep READ sweep NOTIFY sweepChanged)

public:
    static constexpr int kGlideMs = 350;
    static constexpr int kSweepMs = 1800;

    explicit TemProgressBarItem(QQuickItem *parent = nullptr);
    ~TemProgressBarItem() override;

    qreal value() const { return m_value; }
    void setValue(qreal value);
    bool active() const { return m_active; }
    void setActive(bool active);
    bool held() const { return m_held; }
    void setHeld(bool held);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // 0 for a value that is not a number, else the value clamped to 0..1.
    qreal targetFraction() const;
    qreal fraction() const { return m_fraction; }
    bool sweepRunning() const { return m_sweep.state() == QAbstractAnimation::Running; }
    qreal sweep() const { return m_sweepValue; }

    void paint(QPainter *painter) override;
    void componentComplete() override;

Q_SIGNALS:
    void valueChanged();
    void activeChanged();
    void heldChanged();
    void darkChanged();
    void fractionChanged();
    void sweepChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    friend class ProgressHighlight;
    void updateSweep();
    void setFraction(qreal fraction);
    qreal fillWidth() const { return width() * m_fraction; }

    qreal m_value = 0;
    bool m_active = false;
    bool m_held = false;
    bool m_dark = false;
    qreal m_fraction = 0;
    qreal m_sweepValue = 0;
    QVariantAnimation m_glide;
    QVariantAnimation m_sweep;
    ProgressHighlight *m_highlight;
};

} // namespace tembrel
