#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItemGrabResult>
#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// A blurred still of another item (the page behind a see-through page), made in C++ so it shows on every scene
// graph backend: the source is grabbed at a quarter of its size, blurred there and drawn stretched. It takes a
// new still when the source or the size changes, or when asked to.
class BackdropBlur : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal sigma READ sigma WRITE setSigma NOTIFY sigmaChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    static constexpr int kDownscale = 4;

    explicit BackdropBlur(QQuickItem *parent = nullptr);

    QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    qreal sigma() const { return m_sigma; }
    void setSigma(qreal sigma);
    // A still has been taken and drawn.
    bool ready() const { return !m_image.isNull(); }

    Q_INVOKABLE void refresh();
    void paint(QPainter *painter) override;

    // A Gaussian blur of standard deviation `sigma` pixels, approximated by three box blurs.
    static QImage blurred(const QImage &image, qreal sigma);

Q_SIGNALS:
    void sourceChanged();
    void sigmaChanged();
    void readyChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void scheduleRefresh();

    QPointer<QQuickItem> m_source;
    qreal m_sigma = 12;
    QSharedPointer<QQuickItemGrabResult> m_grab;
    QImage m_image;
    bool m_refreshQueued = false;
    bool m_refreshAgain = false;
};

} // namespace tembrel
